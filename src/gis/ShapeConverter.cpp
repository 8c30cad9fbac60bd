/*
 * Converts OGR geometries to GEOS geometries and rejects every geometry that has a coordinate
 * outside kCoordinateLimit. convert() clears a flag and calls geosOf(), which dispatches on the
 * flattened type to the point, line, polygon and collection builders; these recurse into parts and
 * pass each vertex to check(), which sets the flag for an undrawable one. A flagged conversion is
 * discarded and convert() returns a null Geometry. Parts that cannot be built are dropped instead
 * of failing their parent. validated() separately repairs invalid polygonal geometry, keeping its
 * polygonal part.
 */
#include "ShapeConverter.h"

#include "GeometryOps.h"
#include "shapefile/ReadDamage.h"

#include <ogr_geometry.h>

#include <cmath>
#include <memory>

namespace gis
{

bool isDrawableCoordinate( double v )
{
    // Any comparison with NaN is false, so NaN fails as well.
    return std::abs( v ) <= kCoordinateLimit; // false for NaN and the infinities too
}

//! Checks every vertex of an exotic geometry, one point at a time.
class ShapeConverter::VertexCheck : public OGRDefaultConstGeometryVisitor
{
  public:
    explicit VertexCheck( ShapeConverter &c ) : mConverter( c ) {}
    using OGRDefaultConstGeometryVisitor::visit;
    // Only points are checked; the default visitor walks curves and collections down to their
    // points.
    void visit( const OGRPoint *p ) override
    {
        if ( !p->IsEmpty() )
            mConverter.check( p->getX(), p->getY() );
    }

  private:
    ShapeConverter &mConverter;
};

ShapeConverter::ShapeConverter() : h( geosContext() ) {}

ShapeConverter::~ShapeConverter() = default;

Geometry ShapeConverter::convert( const OGRGeometry *g )
{
    // Cleared on every call so that one undrawable shape does not reject the next.
    mUndrawable = false;
    Geometry result( geosOf( g ) );
    if ( mUndrawable )
        return Geometry();
    return result;
}

void ShapeConverter::check( double x, double y )
{
    if ( !isDrawableCoordinate( x ) || !isDrawableCoordinate( y ) )
        mUndrawable = true;
}

GEOSCoordSequence *ShapeConverter::coordsOf( const OGRSimpleCurve &curve, bool closeRing )
{
    const int n = curve.getNumPoints();
    // One spare slot lets the closing point be appended without reallocating.
    mBuffer.resize( static_cast<size_t>( n ) + 1 );
    if ( n > 0 )
        curve.getPoints( mBuffer.data(), nullptr );
    for ( int i = 0; i < n; ++i )
        check( mBuffer[static_cast<size_t>( i )].x, mBuffer[static_cast<size_t>( i )].y );
    size_t count = static_cast<size_t>( n );
    // An open ring is closed by repeating its first point: 4 points with different ends become 5.
    if ( closeRing && n > 0 && ( mBuffer[0].x != mBuffer[n - 1].x || mBuffer[0].y != mBuffer[n - 1].y ) )
        mBuffer[count++] = mBuffer[0];
    static_assert( sizeof( OGRRawPoint ) == 2 * sizeof( double ) );
    // The buffer is read as flat x, y pairs with neither Z nor M, so any Z or M values are
    // dropped.
    return GEOSCoordSeq_copyFromBuffer_r( h, reinterpret_cast<const double *>( mBuffer.data() ),
                                          static_cast<unsigned int>( count ), 0, 0 );
}

GEOSGeometry *ShapeConverter::ringOf( const OGRLinearRing *ring )
{
    // A ring of fewer than 3 points gives null; polygonOf() then drops the hole or, for a shell,
    // the whole polygon.
    if ( !ring || ring->getNumPoints() < 3 )
        return nullptr;
    GEOSCoordSequence *seq = coordsOf( *ring, true );
    if ( !seq )
        return nullptr;
    return GEOSGeom_createLinearRing_r( h, seq ); // takes the sequence, also on failure
}

GEOSGeometry *ShapeConverter::polygonOf( const OGRPolygon &poly )
{
    // An empty polygon becomes an empty GEOS polygon rather than null.
    if ( poly.IsEmpty() )
        return GEOSGeom_createEmptyPolygon_r( h );
    GEOSGeometry *shell = ringOf( poly.getExteriorRing() );
    if ( !shell )
        return nullptr;
    std::vector<GEOSGeometry *> holes;
    holes.reserve( static_cast<size_t>( poly.getNumInteriorRings() ) );
    for ( int i = 0; i < poly.getNumInteriorRings(); ++i )
    {
        // A degenerate hole is dropped rather than losing the whole polygon.
        if ( GEOSGeometry *hole = ringOf( poly.getInteriorRing( i ) ) )
            holes.push_back( hole );
    }
    // GEOS takes ownership of the shell and the holes.
    return GEOSGeom_createPolygon_r( h, shell, holes.data(), static_cast<unsigned int>( holes.size() ) );
}

GEOSGeometry *ShapeConverter::collectionOf( int type, const OGRGeometryCollection &coll )
{
    std::vector<GEOSGeometry *> parts;
    parts.reserve( static_cast<size_t>( coll.getNumGeometries() ) );
    for ( int i = 0; i < coll.getNumGeometries(); ++i )
    {
        // Parts that fail to convert are left out; a collection may end up empty.
        if ( GEOSGeometry *part = geosOf( coll.getGeometryRef( i ) ) )
            parts.push_back( part );
    }
    return GEOSGeom_createCollection_r( h, type, parts.data(), static_cast<unsigned int>( parts.size() ) );
}

GEOSGeometry *ShapeConverter::geosOf( const OGRGeometry *g )
{
    if ( !g )
        return nullptr;
    switch ( wkbFlatten( g->getGeometryType() ) )
    {
        case wkbPoint:
        {
            const auto *p = g->toPoint();
            if ( p->IsEmpty() )
                return GEOSGeom_createEmptyPoint_r( h );
            check( p->getX(), p->getY() );
            return GEOSGeom_createPointFromXY_r( h, p->getX(), p->getY() );
        }
        case wkbLineString:
        {
            const auto *l = g->toLineString();
            // A one-point line gives null; a line with no points gets an empty sequence and an
            // empty line.
            if ( l->getNumPoints() == 1 )
                return nullptr;
            GEOSCoordSequence *seq = coordsOf( *l, false );
            return seq ? GEOSGeom_createLineString_r( h, seq ) : nullptr;
        }
        case wkbPolygon:
            return polygonOf( *g->toPolygon() );
        case wkbMultiPoint:
            return collectionOf( GEOS_MULTIPOINT, *g->toGeometryCollection() );
        case wkbMultiLineString:
            return collectionOf( GEOS_MULTILINESTRING, *g->toGeometryCollection() );
        case wkbMultiPolygon:
            return collectionOf( GEOS_MULTIPOLYGON, *g->toGeometryCollection() );
        case wkbGeometryCollection:
            return collectionOf( GEOS_GEOMETRYCOLLECTION, *g->toGeometryCollection() );
        default:
        {
            // Curves and other exotic kinds: linearise through OGR, then read as WKB.
            VertexCheck vertices( *this );
            // Vertices are checked on the original geometry before it is linearised.
            g->accept( &vertices );
            std::unique_ptr<OGRGeometry> linear( g->getLinearGeometry() );
            if ( !linear )
                return nullptr;
            std::vector<unsigned char> wkb( linear->WkbSize() );
            // Exported as little-endian ISO WKB, which the GEOS reader then parses.
            if ( linear->exportToWkb( wkbNDR, wkb.data(), wkbVariantIso ) != OGRERR_NONE )
                return nullptr;
            GEOSWKBReader *reader = GEOSWKBReader_create_r( h );
            GEOSGeometry *result = GEOSWKBReader_read_r( h, reader, wkb.data(), wkb.size() );
            GEOSWKBReader_destroy_r( h, reader );
            return result;
        }
    }
}

Geometry validated( Geometry g )
{
    // Non-polygonal geometry is returned unchanged; so is polygonal geometry when GEOSisValid_r
    // returns 1 (valid) or 2 (error), only 0 starts a repair.
    if ( !g.isPolygonal() || GEOSisValid_r( geosContext(), g.get() ) != 0 )
        return g;
    Geometry repaired = ops::polygonalPart( Geometry( GEOSMakeValid_r( geosContext(), g.get() ) ) );
    // When the repair or its polygonal part is null, the original geometry is kept.
    if ( repaired.isNull() )
        return g;
    return repaired;
}

} // namespace gis
