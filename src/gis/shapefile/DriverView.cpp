/*
 * Builds, in GDAL's memory file system, a folder of /vsisparse descriptions that show the driver
 * the file set's parts where they lie, plus a replacement index. Each constructor first describes
 * the .shp, .dbf, .prj and .cpg. It then writes the index: either the .shx header with a shorter
 * length followed by its first entries, or whole bytes it is given. Only when every write
 * succeeded does path() point at the view. The destructor deletes the folder.
 */
#include "DriverView.h"


#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <initializer_list>

namespace gis::shapefile
{

namespace
{

constexpr qint64 kHeader = 100;

//! A part of a sparse file: \a length bytes at \a to, taken from \a file at \a from.
struct Region
{
    QByteArray file;
    qint64 to = 0;
    qint64 from = 0;
    qint64 length = 0;
};

bool writeFile( const QByteArray &path, const QByteArray &bytes )
{
    VSILFILE *f = VSIFOpenL( path.constData(), "wb" );
    const size_t size = static_cast<size_t>( bytes.size() );
    const bool written = f && VSIFWriteL( bytes.constData(), 1, size, f ) == size;
    // This is true only when the file opened, every byte was written and the close succeeded; a
    // short write still closes the handle.
    return ( !f || VSIFCloseL( f ) == 0 ) && written;
}

//! Describes the sparse file of \a length bytes made of \a regions at \a path.
bool writeSparse( const QByteArray &path, qint64 length, std::initializer_list<Region> regions )
{
    QByteArray xml = "<VSISparseFile><Length>" + QByteArray::number( length ) + "</Length>";
    for ( const Region &r : regions )
    {
        // The path is escaped for XML, so one containing &, < or > stays a single element.
        // relative="0" makes the path read as given, not against the description's folder.
        char *file = CPLEscapeString( r.file.constData(), static_cast<int>( r.file.size() ), CPLES_XML );
        xml += "<SubfileRegion><Filename relative=\"0\">" + QByteArray( file ) + "</Filename><DestinationOffset>"
               + QByteArray::number( r.to ) + "</DestinationOffset><SourceOffset>" + QByteArray::number( r.from )
               + "</SourceOffset><RegionLength>" + QByteArray::number( r.length ) + "</RegionLength></SubfileRegion>";
        CPLFree( file );
    }
    return writeFile( path, xml + "</VSISparseFile>" );
}

} // namespace

DriverView::DriverView( const FileSet &files, qint64 entries ) : mFiles( files ), mPath( files.shp )
{
    QFile index( files.shx );
    QByteArray header = index.open( QIODevice::ReadOnly ) ? index.read( kHeader ) : QByteArray();
    if ( header.size() < kHeader || !describeParts() )
        return;
    // Each .shx entry is eight bytes, and the header's length at byte 24 counts 16-bit words,
    // big-endian: 10 entries give 180 bytes, stored as 90.
    const qint64 length = kHeader + 8 * entries;
    qToBigEndian( static_cast<quint32>( length / 2 ), header.data() + 24 );
    // The patched header comes from memory, while the entries are taken from the original .shx
    // from byte 100 on.
    finish( writeFile( mDir + "index-header", header )
            && writeSparse( mDir + "view.shx", length,
                            { { mDir + "index-header", 0, 0, kHeader },
                              { QFile::encodeName( index.fileName() ), kHeader, kHeader, length - kHeader } } ) );
}

DriverView::DriverView( const FileSet &files, const QByteArray &index ) : mFiles( files ), mPath( files.shp )
{
    // A given index shorter than a header makes no view, and path() stays the .shp.
    if ( index.size() < kHeader || !describeParts() )
        return;
    finish( writeFile( mDir + "index", index )
            && writeSparse( mDir + "view.shx", index.size(), { { mDir + "index", 0, 0, index.size() } } ) );
}

DriverView::~DriverView()
{
    if ( !mDir.isEmpty() )
        VSIRmdirRecursive( mDir.constData() );
}

bool DriverView::describeParts()
{
    // A path with control characters cannot be written in the view's description.
    const QByteArray file = QFile::encodeName( QFileInfo( mFiles.shp ).absoluteFilePath() );
    if ( std::any_of( file.begin(), file.end(), []( char c ) { return uchar( c ) < 0x20; } ) )
        return false;
    static std::atomic<quint64> views { 0 };
    // The atomic counter gives each view its own folder, even when views are made on several
    // threads at once.
    mDir = "/vsimem/ostrapel-view-" + QByteArray::number( ++views ) + '/';
    bool made = true;
    const std::pair<const char *, const QString &> parts[] {
        { "shp", mFiles.shp }, { "dbf", mFiles.dbf }, { "prj", mFiles.prj }, { "cpg", mFiles.cpg } };
    for ( const auto &[ext, part] : parts )
    {
        const qint64 size = QFileInfo( part ).size();
        // A part with an empty path is left out, so the driver finds no such file in the view.
        if ( !part.isEmpty() )
            made = made && writeSparse( mDir + "view." + ext, size, { { QFile::encodeName( part ), 0, 0, size } } );
    }
    return made;
}

void DriverView::finish( bool made )
{
    // Otherwise mPath keeps the .shp path set by the constructor, and the driver reads the file
    // set directly.
    if ( made )
        mPath = QStringLiteral( "/vsisparse/" ) + QString::fromLatin1( mDir ) + QStringLiteral( "view.shp" );
}

} // namespace gis::shapefile
