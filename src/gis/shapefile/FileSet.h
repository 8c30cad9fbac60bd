#pragma once

#include "ReadDamage.h"

#include <QString>

/**
 * The files of one shapefile as the shapefile driver finds them, and which
 * of them may be opened at all.
 */
namespace gis::shapefile
{

/**
 * The path of part \a ext ("shx", "dbf", ...) of the shapefile \a shpPath as
 * the shapefile driver finds it (lower-case extension first, then upper
 * case), or an empty string when neither exists.
 */
QString partPath( const QString &shpPath, const char *ext );

//! True when \a path is there but this user may not read it (the permissions, not access(), decide).
bool readDenied( const QString &path );

//! The parts of a file set that are there and may be read; an empty path for one that is missing or not to be read.
struct FileSet
{
    QString shp;
    QString shx;
    QString dbf;
    QString prj;
    QString cpg;
    bool prjOutside = false; //!< the .prj is a link that leads out of the folder: it is not read

    QString shpName() const;
    QString shxName() const; //!< the index's file name, or the one it would have
};

/**
 * The file set of \a shpPath, when it may be handed to the driver. It may
 * not when the path is one the driver reads as a virtual file system
 * ("/vsi..."), or the .shp or one of its parts (.shx, .dbf, .cpg, in
 * either letter case) exists but is not a regular file (opening a FIFO
 * would wait for ever) or is a link that leads out of the .shp's folder.
 * Then damage.unopened and damage.part say why, and the file set is empty.
 * A .prj that leads out of the folder is only left unread.
 */
FileSet admit( const QString &shpPath, ReadDamage &damage );

//! True when the .shp at \a shpPath begins as a shapefile does.
bool looksLikeShapefile( const QString &shpPath );

} // namespace gis::shapefile
