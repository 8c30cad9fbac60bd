#include "Index.h"

#include "Boxes.h"
#include "Bytes.h"

#include <QtEndian>

#include <limits>

namespace gis::shapefile
{

namespace
{

constexpr quint32 kFileCode = 9994;
constexpr qint32 kVersion = 1000;

//! A bounding box as a header stores it: xmin, ymin, xmax, ymax.
Rect boxAt( const unsigned char *p )
{
    double b[4];
    copyDoubles( p, 4, b );
    return Rect { b[0], b[2], b[3], b[1] };
}

bool headerIsSound( const unsigned char *h )
{
    return bigEndian32( h ) == kFileCode && littleEndian32( h + 28 ) == kVersion;
}

} // namespace

bool isShapeType( int type )
{
    switch ( type )
    {
        case 1: case 3: case 5: case 8:
        case 11: case 13: case 15: case 18:
        case 21: case 23: case 25: case 28:
        case 31:
            return true;
        default:
            return false;
    }
}

IndexHeader readIndexHeader( const FileSet &files, const QByteArray &index )
{
    IndexHeader header;
    QFile shp( files.shp );
    QFile shx( files.shx );
    if ( !shp.open( QIODevice::ReadOnly ) || ( index.isEmpty() && ( files.shx.isEmpty() || !shx.open( QIODevice::ReadOnly ) ) ) )
        return header;
    const QByteArray xh = index.isEmpty() ? shx.read( kHeaderSize ) : index.left( kHeaderSize );
    const QByteArray ph = shp.read( kHeaderSize );
    if ( xh.size() < kHeaderSize || ph.size() < kHeaderSize )
        return header;
    const auto *x = reinterpret_cast<const unsigned char *>( xh.constData() );
    const auto *p = reinterpret_cast<const unsigned char *>( ph.constData() );
    header.entriesInFile = ( ( index.isEmpty() ? shx.size() : index.size() ) - kHeaderSize ) / 8;
    header.entriesClaimed = ( qint64( bigEndian32( x + 24 ) ) * 2 - kHeaderSize ) / 8;
    header.shpType = littleEndian32( p + 32 );
    header.shxType = littleEndian32( x + 32 );
    header.shpSound = headerIsSound( p );
    header.shxSound = headerIsSound( x );
    // Both headers hold the box; when one was damaged, the smallest box holding both still holds every shape.
    for ( const unsigned char *h : { p, x } )
    {
        const Rect b = boxAt( h + 36 );
        if ( isUsableBox( b ) )
            header.box = header.box ? header.box->united( b ) : b;
    }
    return header;
}

QByteArray walkRecords( const QString &shpPath )
{
    QFile shp( shpPath );
    if ( shpPath.isEmpty() || !shp.open( QIODevice::ReadOnly ) )
        return {};
    const qint64 shpSize = shp.size();
    QByteArray index = shp.read( kHeaderSize );
    if ( index.size() < kHeaderSize || !headerIsSound( reinterpret_cast<const unsigned char *>( index.constData() ) ) )
        return {};
    // Every record takes at least a header and a shape type, twelve bytes,
    // for an entry of eight: the walk holds less than the file's size.
    WindowReader records( shp );
    for ( qint64 offset = kHeaderSize; offset + 8 <= shpSize; )
    {
        qint64 got = 0;
        const unsigned char *r = records.read( offset, 12, got );
        const qint64 content = qint64( bigEndian32( r + 4 ) ) * 2;
        // An entry gives offset and length in 16-bit words, as signed 32-bit numbers.
        if ( got < 12 || content < 4 || offset + 8 + content > shpSize || offset / 2 > std::numeric_limits<qint32>::max() )
            break;
        const int type = littleEndian32( r + 8 );
        if ( type != 0 && !isShapeType( type ) )
            break;
        char entry[8];
        qToBigEndian( static_cast<quint32>( offset / 2 ), entry );
        qToBigEndian( static_cast<quint32>( content / 2 ), entry + 4 );
        index.append( entry, sizeof entry );
        offset += 8 + content;
    }
    qToBigEndian( static_cast<quint32>( index.size() / 2 ), index.data() + 24 );
    return index;
}

} // namespace gis::shapefile
