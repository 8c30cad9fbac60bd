#pragma once

#include "FileSet.h"

#include "gis/Rect.h"

#include <QByteArray>

#include <optional>

/**
 * The index (.shx) of a shapefile: what its header and that of the .shp
 * say, and an index rebuilt by walking the .shp where the .shx is damaged.
 */
namespace gis::shapefile
{

constexpr qint64 kHeaderSize = 100;

//! What the headers of a .shp and its index say.
struct IndexHeader
{
    qint64 entriesInFile = 0;  //!< whole entries the index holds
    qint64 entriesClaimed = 0; //!< entries its header claims
    int shpType = 0;
    int shxType = 0;
    bool shpSound = false; //!< file code and version of the .shp header are the format's
    bool shxSound = false;
    std::optional<Rect> box; //!< the usable boxes the two headers give, united; none when neither is

    //! Entries the index holds and claims.
    qint64 entries() const { return std::min( entriesInFile, entriesClaimed ); }
};

/**
 * The headers of the .shp of \a files and its index (all zero when either
 * is missing or short). With \a index, the bytes of a whole index such as
 * walkRecords() gives, that index stands for the .shx.
 */
IndexHeader readIndexHeader( const FileSet &files, const QByteArray &index = {} );

/**
 * The index of the .shp at \a shpPath rebuilt from the .shp alone: its
 * header, the file length set to the index's, then one entry a record,
 * found by walking the records in order from the first one on. Each record
 * header gives the length that leads to the next; record numbers are not
 * looked at. The walk stops at a misstep: a record too short to hold a
 * shape type, one that runs past the end of the file, or one whose type is
 * none of the format's; the records before it are kept, and bytes too few
 * to hold a record header at the end are ignored. Empty when the .shp does
 * not begin as a shapefile. What the walk holds is bounded by the size of
 * the .shp, whatever any header claims.
 */
QByteArray walkRecords( const QString &shpPath );

//! Whether \a type is a shape type of the format (0, the null shape, aside).
bool isShapeType( int type );

} // namespace gis::shapefile
