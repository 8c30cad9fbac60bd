#pragma once

#include "DriverReading.h"
#include "ReadDamage.h"

#include "gis/CoordinateSystem.h"
#include "gis/Geometry.h"

#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

/**
 * Reading a shapefile whole, in one direction: the bytes of its parts are
 * read and weighed for evidence of damage (FileSet, Index, Records,
 * Table), the shapefile driver reads the file set (DriverReading), the two
 * readings are reconciled, and what was left out is accounted in a
 * ReadDamage.
 *
 * The driver's reading is the baseline: every shape and value it reads is
 * kept as it reads it, unless there is evidence that it is garbage. Where
 * the index alone is damaged, the records are read by walking the .shp.
 */
namespace gis::shapefile
{

//! What a shapefile gives.
struct Content
{
    int shapeKind = 0; //!< 1 points, 3 lines, 5 polygons, 0 none
    std::vector<Geometry> shapes;          //!< per record; null where there is none or it was left out
    QStringList fieldNames;
    std::vector<DriverField> fields;
    std::vector<QVariant> values;          //!< record-major: values[record * fields + field]
    std::optional<Rect> extent;            //!< of the shapes; none without one
    std::optional<CoordinateSystem> crs;
    ReadDamage damage;                     //!< damage.unopened says when the file set was not read at all
};

/**
 * Reads the shapefile at \a path, shapes made valid in the calling thread's
 * GEOS context (several threads help meanwhile). Nothing of a file set that
 * is not read at all: damage.unopened says why.
 */
Content read( const QString &path );

} // namespace gis::shapefile
