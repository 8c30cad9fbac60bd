#include "Records.h"

#include "Boxes.h"
#include "Bytes.h"

#include "gis/ShapeConverter.h"

#include <ogr_geometry.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace gis::shapefile
{

namespace
{

constexpr qint64 kEntriesPerBlock = 65536;
constexpr double kInf = std::numeric_limits<double>::infinity();
// The driver refuses records with more points or parts than these.
constexpr qint64 kMostPoints = 50'000'000;
constexpr qint64 kMostParts = 10'000'000;

//! How a record of shape type \a type lays out its content: 1 a point, 3 lines, 5 rings (and patches), 8 points.
int layoutKind( int type )
{
    return type == kMultiPatch ? 5 : type % 10;
}

/**
 * Where the counts of a record's content put its arrays. The driver reads
 * a record whose length holds what its type requires; Z and M blocks
 * beyond that are optional.
 */
struct Layout
{
    int type = 0;
    qint64 parts = 0;
    qint64 points = 0;
    qint64 xyAt = 0;        //!< where the coordinates start
    qint64 xyEnd = 0;       //!< where they end
    int requiredBlocks = 0; //!< Z blocks the type requires after them
};

//! The layout of content \a c (\a length bytes) of a record of shape type \a type; none where the driver cannot read it.
std::optional<Layout> layoutOf( int type, const unsigned char *c, qint64 length )
{
    Layout l;
    l.type = type;
    const int kind = layoutKind( type );
    const bool z = type == 13 || type == 15 || type == 18 || type == kMultiPatch;
    l.requiredBlocks = z ? 1 : 0;
    if ( kind == 1 )
    {
        l.points = 1;
        l.xyAt = 4;
        l.xyEnd = 20;
        return length >= ( type == 11 ? 28 : 20 ) ? std::optional( l ) : std::nullopt;
    }
    const bool multiPoint = kind == 8;
    if ( length < ( multiPoint ? 40 : 44 ) )
        return std::nullopt;
    l.parts = multiPoint ? 0 : static_cast<quint32>( littleEndian32( c + 36 ) );
    l.points = static_cast<quint32>( littleEndian32( c + ( multiPoint ? 36 : 40 ) ) );
    if ( l.points > kMostPoints || l.parts > kMostParts )
        return std::nullopt;
    l.xyAt = multiPoint ? 40 : 44 + ( type == kMultiPatch ? 8 : 4 ) * l.parts;
    l.xyEnd = l.xyAt + 16 * l.points;
    if ( l.xyEnd + l.requiredBlocks * ( 16 + 8 * l.points ) > length )
        return std::nullopt;
    return l;
}

/**
 * Whether the Z or M block at \a b holds its range and then \a n values
 * within it, as a real block does; the rest of a coordinate array that a
 * lowered count leaves over almost never does. A measure below -1e38 (or
 * NaN) is the format's mark of no value.
 */
bool blockHolds( const unsigned char *b, qint64 n )
{
    const double low = doubleAt( b );
    const double high = doubleAt( b + 8 );
    const auto noValue = []( double v ) { return std::isnan( v ) || v < -1e38; };
    const bool noRange = noValue( low ) && noValue( high );
    if ( !noRange && !( low <= high ) )
        return false;
    const double slack = noRange ? 0 : slackOf( Rect { low, high, 0, 0 } );
    for ( qint64 i = 0; i < n; ++i )
    {
        const double v = doubleAt( b + 16 + 8 * i );
        if ( !noValue( v ) && ( noRange || v < low - slack || v > high + slack ) )
            return false;
    }
    return true;
}

/**
 * Whether \a length bytes are what layout \a l needs: the coordinates,
 * then the Z and M blocks the type requires, then none, one or two whole
 * blocks that hold their values. Some writers put Z and M blocks under a
 * type of M only; the driver reads what the type holds and ignores the rest.
 */
bool lengthFits( const Layout &l, const unsigned char *c, qint64 length )
{
    if ( layoutKind( l.type ) == 1 )
        return length == 20 || length == 28 || length == 36;
    const qint64 block = 16 + 8 * l.points;
    const qint64 extra = length - l.xyEnd;
    if ( extra < 0 || extra % block != 0 )
        return false;
    const qint64 blocks = extra / block;
    if ( blocks < l.requiredBlocks || blocks > 2 )
        return false;
    for ( qint64 b = l.requiredBlocks; b < blocks; ++b )
    {
        if ( !blockHolds( c + l.xyEnd + b * block, l.points ) )
            return false;
    }
    return true;
}

/**
 * Turns the content of a record into a GEOS shape the way the shapefile
 * driver reads it: one part gives a LineString or a Polygon, several a
 * MultiLineString or, for rings, what OGR's ring organisation
 * (counter-clockwise rings are holes) makes of them. What cannot be drawn
 * is left out, and parts too small for their kind are dropped alone.
 */
class RecordConverter
{
  public:
    RecordConverter() : h( geosContext() ) {}

    /**
     * The shape of content \a c of layout \a l, whose length fits it. Null
     * for an empty record; null with \a leftOut saying why for a shape that
     * is left out; none when its part starts leave points out or do not
     * fit them, which the record's counts contradict. A multipatch gives
     * null: the driver's reading of it stands. Afterwards extent() and
     * boxed() tell of the record's vertices.
     */
    std::optional<Geometry> convert( const Layout &l, const unsigned char *c, DamageKind &leftOut )
    {
        mBoxed = false;
        mExtent = Rect { kInf, -kInf, -kInf, kInf };
        leftOut = DamageKind::None;
        const int kind = layoutKind( l.type );
        if ( kind != 1 && kind != 8 && !readStarts( c + 44, l.parts, l.points ) )
            return std::nullopt;
        mXy.resize( static_cast<size_t>( 2 * l.points ) );
        copyDoubles( c + l.xyAt, 2 * l.points, mXy.data() );
        if ( l.points == 0 )
            return Geometry(); // no points at all: the format's null shape in another form
        leftOut = check( kind, kind == 1 ? nullptr : c + 4, l.type == kMultiPatch ? 0 : l.parts, l.points );
        if ( ( leftOut != DamageKind::None && leftOut != DamageKind::ShapesPartTooSmall ) || l.type == kMultiPatch )
            return Geometry();
        if ( kind == 1 )
            return Geometry( GEOSGeom_createPointFromXY_r( h, mXy[0], mXy[1] ) );
        if ( kind == 8 )
            return multiPoint( l.points );
        return partsOf( kind == 5 );
    }

    //! The extent of the vertices of the record last converted.
    const Rect &extent() const { return mExtent; }
    //! Whether the record last converted has vertices.
    bool hasVertices() const { return mExtent.left != kInf; }
    //! Whether the record last converted gives a usable box, which holds its vertices.
    bool boxed() const { return mBoxed; }

  private:
    GEOSContextHandle_t h;
    std::vector<double> mXy;
    std::vector<qint64> mStarts; //!< first point of each part, then the point count
    std::vector<std::pair<qint64, qint64>> mParts; //!< the parts big enough for their kind: [first point, end)
    Rect mExtent;
    bool mBoxed = false;
    ShapeConverter mOgr;

    //! Reads the part starts at \a p: the first is 0, each further one greater, all within the \a n points.
    bool readStarts( const unsigned char *p, qint64 parts, qint64 n )
    {
        if ( parts == 0 )
            return n == 0; // points that belong to no part
        mStarts.resize( static_cast<size_t>( parts ) + 1 );
        for ( qint64 i = 0; i < parts; ++i )
        {
            const qint64 start = littleEndian32( p + 4 * i );
            const bool fits = i == 0 ? start == 0 : start > mStarts[static_cast<size_t>( i - 1 )];
            if ( !fits || start >= std::max<qint64>( n, 1 ) )
                return false;
            mStarts[static_cast<size_t>( i )] = start;
        }
        mStarts[static_cast<size_t>( parts )] = n;
        return true;
    }

    //! Whether the \a count points at \a p hold three distinct corners.
    static bool hasThreeCorners( const double *p, qint64 count )
    {
        const auto same = [p]( qint64 i, qint64 k ) { return p[2 * i] == p[2 * k] && p[2 * i + 1] == p[2 * k + 1]; };
        qint64 second = 1;
        while ( second < count && same( second, 0 ) )
            ++second;
        for ( qint64 i = second + 1; i < count; ++i )
        {
            if ( !same( i, 0 ) && !same( i, second ) )
                return true;
        }
        return false;
    }

    //! Sets mExtent to the extent of the \a n vertices in mXy; false when one cannot be drawn.
    bool measure( qint64 n )
    {
        Rect &e = mExtent;
        for ( qint64 i = 0; i < n; ++i )
        {
            const double x = mXy[static_cast<size_t>( 2 * i )];
            const double y = mXy[static_cast<size_t>( 2 * i + 1 )];
            if ( !isDrawableCoordinate( x ) || !isDrawableCoordinate( y ) )
                return false;
            e.left = std::min( e.left, x );
            e.right = std::max( e.right, x );
            e.bottom = std::min( e.bottom, y );
            e.top = std::max( e.top, y );
        }
        return true;
    }

    /**
     * Why the \a n vertices in mXy cannot be drawn as a shape of \a kind
     * with \a parts parts and the record box at \a box (none for a point),
     * if they cannot: a coordinate beyond kCoordinateLimit, every part too
     * small for its kind (a line of fewer than two points, a ring of fewer
     * than three distinct corners), a vertex far beyond a usable record box.
     * The parts big enough go to mParts; PartsTooSmall when some are not.
     */
    DamageKind check( int kind, const unsigned char *box, qint64 parts, qint64 n )
    {
        if ( !measure( n ) )
            return DamageKind::ShapesUndrawable;
        mParts.clear();
        for ( qint64 i = 0; i < parts; ++i )
        {
            const qint64 from = mStarts[static_cast<size_t>( i )];
            const qint64 count = mStarts[static_cast<size_t>( i + 1 )] - from;
            if ( kind == 3 ? count >= 2 : hasThreeCorners( mXy.data() + 2 * from, count ) )
                mParts.emplace_back( from, from + count );
        }
        if ( parts > 0 && mParts.empty() )
            return DamageKind::ShapesTooSmall;
        if ( box )
        {
            Rect recordBox;
            copyDoubles( box, 1, &recordBox.left );
            copyDoubles( box + 8, 1, &recordBox.bottom );
            copyDoubles( box + 16, 1, &recordBox.right );
            copyDoubles( box + 24, 1, &recordBox.top );
            if ( isUsableBox( recordBox ) )
            {
                if ( reachesFarBeyond( mExtent, recordBox ) )
                    return DamageKind::ShapesOutsideBox;
                mBoxed = true;
            }
        }
        return static_cast<qint64>( mParts.size() ) < parts ? DamageKind::ShapesPartTooSmall : DamageKind::None;
    }

    Geometry multiPoint( qint64 n )
    {
        std::vector<GEOSGeometry *> points;
        points.reserve( static_cast<size_t>( n ) );
        for ( qint64 i = 0; i < n; ++i )
            points.push_back( GEOSGeom_createPointFromXY_r( h, mXy[static_cast<size_t>( 2 * i )], mXy[static_cast<size_t>( 2 * i + 1 )] ) );
        return Geometry( GEOSGeom_createCollection_r( h, GEOS_MULTIPOINT, points.data(), static_cast<unsigned int>( points.size() ) ) );
    }

    //! Coordinates of points [from, to) of mXy, the first repeated at the end of an open ring.
    GEOSCoordSequence *sequence( qint64 from, qint64 to, bool ring )
    {
        const double *p = mXy.data() + 2 * from;
        const qint64 n = to - from;
        if ( ring && n > 0 && ( p[0] != p[2 * n - 2] || p[1] != p[2 * n - 1] ) )
        {
            std::vector<double> closed( p, p + 2 * n );
            closed.push_back( p[0] );
            closed.push_back( p[1] );
            return GEOSCoordSeq_copyFromBuffer_r( h, closed.data(), static_cast<unsigned int>( n + 1 ), 0, 0 );
        }
        return GEOSCoordSeq_copyFromBuffer_r( h, p, static_cast<unsigned int>( n ), 0, 0 );
    }

    GEOSGeometry *line( qint64 from, qint64 to )
    {
        GEOSCoordSequence *seq = sequence( from, to, false );
        return seq ? GEOSGeom_createLineString_r( h, seq ) : nullptr;
    }

    GEOSGeometry *ring( qint64 from, qint64 to )
    {
        GEOSCoordSequence *seq = sequence( from, to, true );
        return seq ? GEOSGeom_createLinearRing_r( h, seq ) : nullptr; // takes the sequence, also on failure
    }

    //! The lines or rings of the parts in mParts.
    Geometry partsOf( bool polygon )
    {
        if ( !polygon )
        {
            if ( mParts.size() == 1 )
                return Geometry( line( mParts[0].first, mParts[0].second ) );
            std::vector<GEOSGeometry *> lines;
            for ( const auto &[from, to] : mParts )
            {
                if ( GEOSGeometry *l = line( from, to ) )
                    lines.push_back( l );
            }
            return Geometry( GEOSGeom_createCollection_r( h, GEOS_MULTILINESTRING, lines.data(), static_cast<unsigned int>( lines.size() ) ) );
        }
        if ( mParts.size() == 1 )
        {
            GEOSGeometry *shell = ring( mParts[0].first, mParts[0].second );
            return Geometry( shell ? GEOSGeom_createPolygon_r( h, shell, nullptr, 0 ) : nullptr );
        }
        return organisedRings();
    }

    //! The rings of mParts as holes of which shells: as OGR organises them.
    Geometry organisedRings()
    {
        std::vector<OGRGeometry *> rings;
        rings.reserve( mParts.size() );
        std::vector<double> xs;
        std::vector<double> ys;
        for ( const auto &[from, to] : mParts )
        {
            const qint64 count = to - from;
            xs.resize( static_cast<size_t>( count ) );
            ys.resize( static_cast<size_t>( count ) );
            for ( qint64 k = 0; k < count; ++k )
            {
                xs[static_cast<size_t>( k )] = mXy[static_cast<size_t>( 2 * ( from + k ) )];
                ys[static_cast<size_t>( k )] = mXy[static_cast<size_t>( 2 * ( from + k ) + 1 )];
            }
            auto *r = new OGRLinearRing();
            r->setPoints( static_cast<int>( count ), xs.data(), ys.data() );
            auto *p = new OGRPolygon();
            p->addRingDirectly( r );
            rings.push_back( p );
        }
        int valid = FALSE;
        const char *options[] = { "METHOD=ONLY_CCW", nullptr };
        std::unique_ptr<OGRGeometry> organised(
            OGRGeometryFactory::organizePolygons( rings.data(), static_cast<int>( rings.size() ), &valid, options ) );
        return mOgr.convert( organised.get() );
    }
};

//! The index to read entries from: \a index when given, else the .shx at \a shxPath (null when it cannot be opened).
std::unique_ptr<QIODevice> openIndex( const QString &shxPath, const QByteArray &index )
{
    if ( !index.isEmpty() )
    {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData( index );
        buffer->open( QIODevice::ReadOnly );
        return buffer;
    }
    auto file = std::make_unique<QFile>( shxPath );
    if ( shxPath.isEmpty() || !file->open( QIODevice::ReadOnly ) )
        return nullptr;
    return file;
}

/**
 * Reads one record for a run: the \a indexed bytes of content at
 * \a offset, as the driver reads them, and what they give.
 */
class RunReader
{
  public:
    RunReader( RecordRun &run, QFile &shp, const std::optional<Rect> &headerBox )
        : mRun( run ), mShpSize( shp.size() ), mRecords( shp ), mHeaderBox( headerBox )
    {
    }

    void read( qint64 entry, qint64 offset, qint64 indexed )
    {
        if ( offset < kHeaderSize || indexed < 4 || offset + 8 > mShpSize )
            return;
        const qint64 available = mShpSize - offset - 8;
        qint64 got = 0;
        const unsigned char *r = mRecords.read( offset, 8 + std::min( indexed, available ), got );
        if ( got < 8 + std::min( indexed, available ) )
            return;
        const unsigned char *c = r + 8;
        const int type = littleEndian32( c );
        // Some writers count the record header into the index's length: the
        // record's own length counts where it is shorter, and the driver
        // reads a last record so whose index length runs past the end.
        const qint64 own = qint64( bigEndian32( r + 4 ) ) * 2;
        if ( indexed > available )
        {
            if ( own != available || own + 8 != indexed )
                return;
            indexed = own;
        }
        if ( type == 0 )
        {
            if ( own == 4 || indexed == 4 )
                keep( entry, offset, offset + 12, r, type, Geometry(), DamageKind::None );
            return;
        }
        const std::optional<Layout> layout = isShapeType( type ) ? layoutOf( type, c, indexed ) : std::nullopt;
        const bool ownFits = layout && own >= 4 && own < indexed && lengthFits( *layout, c, own );
        if ( !layout || !( ownFits || lengthFits( *layout, c, indexed ) ) )
            return;
        DamageKind leftOut = DamageKind::None;
        std::optional<Geometry> shape = mConverter.convert( *layout, c, leftOut );
        if ( !shape )
            return;
        if ( leftOut == DamageKind::None || leftOut == DamageKind::ShapesPartTooSmall )
            judgeByHeader( entry );
        // A shapefile knows no empty shapes, only null ones.
        if ( shape->isEmpty() )
            *shape = Geometry();
        keep( entry, offset, offset + 8 + ( ownFits ? own : indexed ), r, type, validated( std::move( *shape ) ), leftOut );
    }

  private:
    RecordRun &mRun;
    const qint64 mShpSize;
    WindowReader mRecords;
    const std::optional<Rect> &mHeaderBox;
    RecordConverter mConverter;

    //! What the header box is worth is known only once every record is read.
    void judgeByHeader( qint64 entry )
    {
        if ( !mHeaderBox || !mConverter.hasVertices() )
            return;
        const bool far = reachesFarBeyond( mConverter.extent(), *mHeaderBox );
        if ( mConverter.boxed() )
            mRun.headerContradicted = mRun.headerContradicted || far;
        else
        {
            ++mRun.unboxed;
            if ( far )
                mRun.farFromHeader.push_back( entry );
        }
    }

    void keep( qint64 entry, qint64 start, qint64 end, const unsigned char *r, int type, Geometry shape, DamageKind leftOut )
    {
        const size_t at = static_cast<size_t>( entry - mRun.first );
        mRun.types[at] = static_cast<std::uint8_t>( type );
        mRun.shapes[at] = std::move( shape );
        mRun.leftOut[at] = leftOut;
        mRun.starts[at] = start;
        mRun.ends[at] = end;
        mRun.numbered[at] = bigEndian32( r ) == entry + 1;
    }
};

} // namespace

int shapeKindOfType( int type )
{
    if ( type == kMultiPatch )
        return 5;
    const int kind = type % 10;
    return kind == 1 || kind == 8 ? 1 : kind == 3 || kind == 5 ? kind : 0;
}

RecordRun readRecords( const FileSet &files, const IndexHeader &header, qint64 first, qint64 end, const QByteArray &index )
{
    RecordRun run;
    run.first = first;
    const size_t size = static_cast<size_t>( std::max<qint64>( 0, end - first ) );
    run.types.assign( size, kUnreadable );
    run.shapes.resize( size );
    run.leftOut.assign( size, DamageKind::None );
    run.starts.assign( size, 0 );
    run.ends.assign( size, 0 );
    run.numbered.assign( size, false );
    const std::unique_ptr<QIODevice> shx = size == 0 ? nullptr : openIndex( files.shx, index );
    QFile shp( files.shp );
    if ( !shx || !shp.open( QIODevice::ReadOnly ) )
        return run;
    RunReader reader( run, shp, header.box );
    for ( qint64 block = first; block < end; block += kEntriesPerBlock )
    {
        const qint64 count = std::min( kEntriesPerBlock, end - block );
        if ( !shx->seek( kHeaderSize + block * 8 ) )
            break;
        const QByteArray entries = shx->read( count * 8 );
        const auto *e = reinterpret_cast<const unsigned char *>( entries.constData() );
        for ( qint64 k = 0; k < count && ( k + 1 ) * 8 <= entries.size(); ++k )
            reader.read( block + k, qint64( bigEndian32( e + 8 * k ) ) * 2, qint64( bigEndian32( e + 8 * k + 4 ) ) * 2 );
    }
    return run;
}

namespace
{

//! The run that holds \a entry and its place there; none when no run does.
template <typename Runs>
auto locate( Runs &runs, qint64 entry ) -> std::pair<decltype( &runs.front() ), size_t>
{
    for ( auto &run : runs )
    {
        if ( entry >= run.first && entry < run.first + static_cast<qint64>( run.types.size() ) )
            return { &run, static_cast<size_t>( entry - run.first ) };
    }
    return { nullptr, 0 };
}

//! Marks entry \a at of \a run unreadable.
void unread( RecordRun &run, size_t at )
{
    run.types[at] = kUnreadable;
    run.shapes[at] = Geometry();
}

/**
 * The file's type: the header's, unless no readable record is of its kind
 * (the header is damaged then), when the most common type of the records.
 */
void settleType( RecordScan &scan, const IndexHeader &header, const FileSet &files )
{
    std::array<qint64, 256> typeCount {};
    for ( const RecordRun &run : scan.runs )
    {
        for ( std::uint8_t t : run.types )
        {
            if ( t != 0 && t != kUnreadable )
                ++typeCount[t];
        }
    }
    int common = 0;
    qint64 ofHeaderKind = 0;
    for ( int t = 1; t < 256; ++t )
    {
        if ( typeCount[static_cast<size_t>( t )] > typeCount[static_cast<size_t>( common )] )
            common = t;
        if ( shapeKindOfType( t ) == shapeKindOfType( header.shpType ) )
            ofHeaderKind += typeCount[static_cast<size_t>( t )];
    }
    const bool headerFits = isShapeType( header.shpType ) && ( common == 0 || ofHeaderKind > 0 );
    scan.fileType = headerFits || common == 0 ? header.shpType : common;
    scan.multiPatches = typeCount[kMultiPatch] > 0;
    if ( !headerFits || !header.shpSound )
        scan.damagedParts << files.shpName();
    if ( shapeKindOfType( header.shxType ) != shapeKindOfType( scan.fileType ) || !header.shxSound )
        scan.damagedParts << files.shxName();
}

/**
 * Entries that lead into the record of another entry: at most one of them
 * can be right, and the driver would read the same bytes for each. The one
 * that carries the record's number is kept when it is the only one.
 */
void settleOverlaps( RecordScan &scan )
{
    struct Placed
    {
        qint64 start;
        qint64 end;
        RecordRun *run;
        size_t at;
    };
    std::vector<Placed> placed;
    for ( RecordRun &run : scan.runs )
    {
        for ( size_t i = 0; i < run.types.size(); ++i )
        {
            if ( run.types[i] != kUnreadable )
                placed.push_back( { run.starts[i], run.ends[i], &run, i } );
        }
    }
    const auto byStart = []( const Placed &a, const Placed &b ) { return a.start < b.start; };
    if ( !std::is_sorted( placed.begin(), placed.end(), byStart ) )
        std::sort( placed.begin(), placed.end(), byStart );
    for ( size_t first = 0; first < placed.size(); )
    {
        size_t last = first + 1;
        for ( qint64 end = placed[first].end; last < placed.size() && placed[last].start < end; ++last )
            end = std::max( end, placed[last].end );
        if ( last - first > 1 )
        {
            const auto numbered = std::count_if( placed.begin() + first, placed.begin() + last,
                                                 []( const Placed &p ) { return p.run->numbered[p.at]; } );
            for ( size_t i = first; i < last; ++i )
            {
                if ( numbered != 1 || !placed[i].run->numbered[placed[i].at] )
                {
                    unread( *placed[i].run, placed[i].at );
                    ++scan.overlapping;
                }
            }
        }
        first = last;
    }
}

/**
 * A header box that shapes true to their own boxes contradict, or that
 * many shapes without a box lie far beyond, is the header's damage: it
 * leaves nothing out. A sound one leaves out what has no usable box of its
 * own and lies far beyond it.
 */
void settleHeaderBox( RecordScan &scan, const IndexHeader &header )
{
    qint64 unboxed = 0;
    qint64 far = 0;
    bool contradicted = false;
    for ( const RecordRun &run : scan.runs )
    {
        unboxed += run.unboxed;
        far += static_cast<qint64>( run.farFromHeader.size() );
        contradicted = contradicted || run.headerContradicted;
    }
    const bool sound = header.box && !contradicted && !( far >= 2 && far * 10 >= unboxed );
    for ( RecordRun &run : scan.runs )
    {
        for ( qint64 entry : run.farFromHeader )
        {
            const size_t at = static_cast<size_t>( entry - run.first );
            if ( sound && run.types[at] != kUnreadable )
            {
                run.shapes[at] = Geometry();
                run.leftOut[at] = DamageKind::ShapesOutsideBox;
            }
        }
        run.farFromHeader.clear();
    }
}

} // namespace

std::uint8_t RecordScan::type( qint64 entry ) const
{
    const auto [run, at] = locate( runs, entry );
    return run ? run->types[at] : kUnreadable;
}

Geometry RecordScan::takeShape( qint64 entry )
{
    const auto [run, at] = locate( runs, entry );
    return run ? std::move( run->shapes[at] ) : Geometry();
}

DamageKind RecordScan::leftOut( qint64 entry ) const
{
    const auto [run, at] = locate( runs, entry );
    return run ? run->leftOut[at] : DamageKind::None;
}

RecordScan combineRuns( const IndexHeader &header, const FileSet &files, std::vector<RecordRun> runs )
{
    RecordScan scan;
    scan.runs = std::move( runs );
    settleType( scan, header, files );
    const int kind = shapeKindOfType( scan.fileType );
    for ( RecordRun &run : scan.runs )
    {
        for ( size_t i = 0; i < run.types.size(); ++i )
        {
            if ( run.types[i] != kUnreadable && run.types[i] != 0 && shapeKindOfType( run.types[i] ) != kind )
                unread( run, i );
        }
    }
    settleOverlaps( scan );
    settleHeaderBox( scan, header );
    for ( const RecordRun &run : scan.runs )
    {
        for ( size_t i = 0; i < run.types.size(); ++i )
        {
            if ( run.types[i] != kUnreadable )
                scan.readableEnd = run.first + static_cast<qint64>( i ) + 1;
        }
    }
    return scan;
}

} // namespace gis::shapefile
