#pragma once

#include "Encoding.h"
#include "FileSet.h"

#include "gis/CoordinateSystem.h"
#include "gis/GdalSupport.h"
#include "gis/Geometry.h"

#include <QVariant>

#include <optional>
#include <vector>

/**
 * A file set as the shapefile driver reads it: its fields, its coordinate
 * system, the values of its records and, where the program does not read
 * them itself, its shapes.
 */
namespace gis::shapefile
{

//! A field as the driver describes it.
struct DriverField
{
    QByteArray name; //!< as the driver gives it: recoded to UTF-8 where the table declares an encoding
    OGRFieldType type = OFTString;
    int width = 0;
    int precision = 0;
};

//! What the driver read of the records, in file order.
struct DriverValues
{
    std::vector<qint64> fids;     //!< the records read
    std::vector<QVariant> values; //!< per record, its fields' values in order; null for a null field
    std::vector<char> failed;     //!< per record: the driver failed on it, or a text was not in the declared encoding
};

class DriverReading
{
  public:
    /**
     * Opens \a path (the file set or a view of it) telling the driver
     * \a encoding; opened() is false when the driver refuses it.
     */
    DriverReading( const QString &path, const DeclaredEncoding &encoding );
    DriverReading( const DriverReading & ) = delete;
    DriverReading &operator=( const DriverReading & ) = delete;

    bool opened() const { return mLayer; }
    const std::vector<DriverField> &fields() const { return mFields; }
    //! The entries the driver holds: the records it would read.
    qint64 entries() const { return mEntries; }
    OGRwkbGeometryType geometryType() const { return mGeometryType; }

    /**
     * The coordinate system of the .prj of \a files, with the .prj text as
     * read. None when there is no .prj, or one that cannot be read, is
     * empty or names no system the driver can read; that is damage.
     */
    std::optional<CoordinateSystem> coordinateSystem( const FileSet &files, bool &unreadable ) const;

    /**
     * The values of the records before \a limit, text read by \a text.
     * \a checkText tells per field whether its text is to be checked
     * against the declared encoding.
     */
    DriverValues readValues( qint64 limit, TableText &text, const std::vector<char> &checkText );

    /**
     * The shape the driver reads for record \a fid, made valid; null when it
     * reads none or one that cannot be drawn. Surfaces of patches are read
     * as the polygons of their faces.
     */
    Geometry shapeOf( qint64 fid );

    //! Closes the driver's handle, before the view it reads goes.
    void close() { mDataset.reset(); mLayer = nullptr; }

  private:
    GdalDatasetPtr mDataset;
    OGRLayer *mLayer = nullptr;
    std::vector<DriverField> mFields;
    qint64 mEntries = 0;
    OGRwkbGeometryType mGeometryType = wkbUnknown;
};

} // namespace gis::shapefile
