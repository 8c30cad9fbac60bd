#include "FileSet.h"

#include "Bytes.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace gis::shapefile
{

namespace
{

//! The path without its extension, as the shapefile driver forms the names of the parts.
QString basePath( const QString &shpPath )
{
    const QFileInfo info( shpPath );
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf( QLatin1Char( '.' ) );
    const QString stem = dot > 0 ? name.left( dot ) : name;
    const QString dir = shpPath.left( shpPath.size() - name.size() );
    return dir + stem;
}

enum class Entry
{
    Missing,
    Regular,
    Other, //!< FIFO, socket, device, directory or a link leading nowhere
};

Entry entryKind( const QString &path )
{
    const QByteArray p = QFile::encodeName( path );
    struct stat st;
    if ( ::lstat( p.constData(), &st ) != 0 )
        return Entry::Missing;
    if ( ::stat( p.constData(), &st ) != 0 )
        return Entry::Other;
    return S_ISREG( st.st_mode ) ? Entry::Regular : Entry::Other;
}

//! Whether the regular file \a path is a link that leads out of \a folder (a canonical path ending in '/').
bool leadsOutside( const QString &path, const QString &folder )
{
    const QFileInfo info( path );
    return info.isSymLink() && !info.canonicalFilePath().startsWith( folder );
}

} // namespace

QString partPath( const QString &shpPath, const char *ext )
{
    const QString base = basePath( shpPath ) + QLatin1Char( '.' );
    const QString lower = QString::fromLatin1( ext ).toLower();
    for ( const QString &candidate : { base + lower, base + lower.toUpper() } )
    {
        if ( entryKind( candidate ) != Entry::Missing )
            return candidate;
    }
    return QString();
}

bool readDenied( const QString &path )
{
    // Opened rather than asked through access(), which judges root by every
    // capability it may take up, not by those in effect.
    const int fd = ::open( QFile::encodeName( path ).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK );
    if ( fd >= 0 )
    {
        ::close( fd );
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

QString FileSet::shpName() const
{
    return QFileInfo( shp ).fileName();
}

QString FileSet::shxName() const
{
    return shx.isEmpty() ? QFileInfo( basePath( shp ) ).fileName() + QStringLiteral( ".shx" ) : QFileInfo( shx ).fileName();
}

FileSet admit( const QString &shpPath, ReadDamage &damage )
{
    const auto refuse = [&damage]( DamageKind why, const QString &part ) {
        damage.unopened = why;
        damage.part = QFileInfo( part ).fileName();
        return FileSet();
    };
    if ( shpPath.startsWith( QLatin1String( "/vsi" ), Qt::CaseInsensitive ) )
        return refuse( DamageKind::CannotOpen, shpPath );
    // Nothing outside the folder is read: a link may only lead to a file inside it.
    const QString folder = QFileInfo( QFileInfo( shpPath ).absolutePath() ).canonicalFilePath() + QLatin1Char( '/' );
    const QString base = basePath( shpPath ) + QLatin1Char( '.' );
    bool prjOutside = false;
    QStringList candidates { shpPath };
    for ( const char *ext : { "shp", "shx", "dbf", "prj", "cpg" } )
        candidates << base + QLatin1String( ext ) << base + QString::fromLatin1( ext ).toUpper();
    for ( const QString &candidate : candidates )
    {
        const Entry kind = entryKind( candidate );
        if ( kind == Entry::Regular && leadsOutside( candidate, folder ) )
        {
            if ( !candidate.endsWith( QLatin1String( ".prj" ), Qt::CaseInsensitive ) || candidate == shpPath )
                return refuse( DamageKind::LinkOutside, candidate );
            prjOutside = prjOutside || candidate == partPath( shpPath, "prj" );
        }
        if ( kind == Entry::Other || ( kind == Entry::Missing && candidate == shpPath ) )
            return refuse( kind == Entry::Other ? DamageKind::NotRegularFile : DamageKind::CannotOpen, candidate );
    }
    FileSet set;
    set.shp = shpPath;
    set.shx = partPath( shpPath, "shx" );
    set.dbf = partPath( shpPath, "dbf" );
    set.prj = prjOutside ? QString() : partPath( shpPath, "prj" );
    set.cpg = partPath( shpPath, "cpg" );
    set.prjOutside = prjOutside;
    return set;
}

bool looksLikeShapefile( const QString &shpPath )
{
    QFile file( shpPath );
    if ( shpPath.isEmpty() || !file.open( QIODevice::ReadOnly ) )
        return false;
    const QByteArray head = file.read( 4 );
    return head.size() == 4 && bigEndian32( reinterpret_cast<const unsigned char *>( head.constData() ) ) == 9994;
}

} // namespace gis::shapefile
