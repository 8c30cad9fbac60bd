#pragma once

#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstring>

/**
 * Reading the numbers of a shapefile's parts from their bytes: the .shp and
 * .shx store lengths and offsets big-endian and everything else
 * little-endian, at any alignment.
 */
namespace gis::shapefile
{

inline quint32 bigEndian32( const unsigned char *p )
{
    return ( quint32( p[0] ) << 24 ) | ( quint32( p[1] ) << 16 ) | ( quint32( p[2] ) << 8 ) | quint32( p[3] );
}

inline qint32 littleEndian32( const unsigned char *p )
{
    return static_cast<qint32>( quint32( p[0] ) | ( quint32( p[1] ) << 8 ) | ( quint32( p[2] ) << 16 ) | ( quint32( p[3] ) << 24 ) );
}

inline quint16 littleEndian16( const unsigned char *p )
{
    return static_cast<quint16>( p[0] | ( p[1] << 8 ) );
}

//! Copies \a n little-endian doubles from \a p to \a out.
inline void copyDoubles( const unsigned char *p, qint64 n, double *out )
{
    std::memcpy( out, p, static_cast<size_t>( n ) * sizeof( double ) );
    if constexpr ( std::endian::native == std::endian::big )
    {
        for ( qint64 i = 0; i < n; ++i )
        {
            unsigned char b[sizeof( double )];
            std::memcpy( b, out + i, sizeof b );
            std::reverse( b, b + sizeof b );
            std::memcpy( out + i, b, sizeof b );
        }
    }
}

inline double doubleAt( const unsigned char *p )
{
    double v = 0;
    copyDoubles( p, 1, &v );
    return v;
}

/**
 * Reads byte ranges of a file that are mostly asked for in ascending order,
 * through one buffer: the records an index leads to are read in one pass in
 * the usual case.
 */
class WindowReader
{
  public:
    explicit WindowReader( QFile &file ) : mFile( file ) {}

    //! Up to \a n bytes at \a offset; \a got tells how many, fewer at the end of the file.
    const unsigned char *read( qint64 offset, qint64 n, qint64 &got )
    {
        constexpr qint64 kBlock = 1 << 20;
        if ( offset < mStart || offset + n > mStart + mBuffer.size() )
        {
            mBuffer.clear();
            mStart = offset;
            if ( mFile.seek( offset ) )
                mBuffer = mFile.read( std::max( n, kBlock ) );
        }
        got = std::clamp<qint64>( mStart + mBuffer.size() - offset, 0, n );
        return reinterpret_cast<const unsigned char *>( mBuffer.constData() ) + ( offset - mStart );
    }

  private:
    QFile &mFile;
    QByteArray mBuffer;
    qint64 mStart = 0;
};

} // namespace gis::shapefile
