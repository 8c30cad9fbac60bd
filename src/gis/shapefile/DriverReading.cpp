/*
 * Reads a shapefile through the GDAL shapefile driver. The constructor opens the path, optionally
 * forcing the table encoding, and caches the fields, the entry count and the geometry type.
 * readValues walks the records with geometry decoding off and decodes text through the caller's
 * TableText. shapeOf fetches one record with geometry turned back on, so the two may be called in
 * either order. Each call holds a QuietGdal, whose failure count also marks the records the driver
 * failed on.
 */
#include "DriverReading.h"

#include "gis/ShapeConverter.h"

#include <cpl_conv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QDate>
#include <QFile>

#include <cmath>
#include <memory>

namespace gis::shapefile
{

namespace
{

QString unitNameOf( const char *gdalName )
{
    // Folds the driver's spellings of the metre into one name: " Metre" and "METERS" both give
    // "meter". Any other unit comes back lower-cased, and a null name gives an empty string.
    const QString name = QString::fromUtf8( gdalName ? gdalName : "" ).trimmed().toLower();
    if ( name == QLatin1String( "metre" ) || name == QLatin1String( "meter" ) || name == QLatin1String( "metres" )
         || name == QLatin1String( "meters" ) )
        return QStringLiteral( "meter" );
    return name;
}

// \a at is the index this value will take in the caller's vector. It is handed on so that
// TableText can find the value again.
QVariant valueOf( OGRFeature &f, int i, OGRFieldType type, TableText &text, size_t at )
{
    if ( !f.IsFieldSetAndNotNull( i ) )
        return QVariant();
    switch ( type )
    {
        case OFTReal:
            return QVariant( f.GetFieldAsDouble( i ) );
        case OFTInteger:
        case OFTInteger64:
            return QVariant( static_cast<qlonglong>( f.GetFieldAsInteger64( i ) ) );
        case OFTDate:
        case OFTDateTime:
        {
            int y = 0, m = 0, d = 0, hh = 0, mm = 0, tz = 0;
            float ss = 0;
            // Only the date is kept; the time and zone read with it are dropped.
            if ( f.GetFieldAsDateTime( i, &y, &m, &d, &hh, &mm, &ss, &tz ) )
                return QVariant( QDate( y, m, d ) );
            return QVariant();
        }
        default:
            return QVariant( text.decode( f.GetFieldAsString( i ), at ) );
    }
}

} // namespace

DriverReading::DriverReading( const QString &path, const DeclaredEncoding &encoding )
{
    QuietGdal quiet;
    // Only an overriding encoding is passed, as an open option such as "ENCODING=CP1252".
    // Otherwise the driver reads the .cpg or the code-page byte itself.
    mDataset = openShapefile( path, encoding.overridden ? QByteArrayList { "ENCODING=" + encoding.encoding } : QByteArrayList {} );
    mLayer = mDataset && mDataset->GetLayerCount() > 0 ? mDataset->GetLayer( 0 ) : nullptr;
    if ( !mLayer )
        return;
    OGRFeatureDefn *defn = mLayer->GetLayerDefn();
    for ( int i = 0; i < defn->GetFieldCount(); ++i )
    {
        const OGRFieldDefn *fd = defn->GetFieldDefn( i );
        mFields.push_back( { QByteArray( fd->GetNameRef() ), fd->GetType(), fd->GetWidth(), fd->GetPrecision() } );
    }
    // FALSE tells OGR not to count by scanning, so a layer that cannot count cheaply gives -1;
    // readValues clamps that to zero when reserving.
    mEntries = mLayer->GetFeatureCount( FALSE );
    mGeometryType = mLayer->GetGeomType();
}

std::optional<CoordinateSystem> DriverReading::coordinateSystem( const FileSet &files, bool &unreadable ) const
{
    const OGRSpatialReference *srs = nullptr;
    {
        QuietGdal quiet;
        // mLayer is used without a check here, so this must only be called when opened() is true.
        srs = mLayer->GetSpatialRef();
    }
    QFile prj( files.prj );
    const QByteArray text = !files.prj.isEmpty() && prj.open( QIODevice::ReadOnly ) ? prj.readAll() : QByteArray();
    // Damage is flagged only when a .prj exists but the driver made no system of it; having no
    // .prj at all is not damage.
    unreadable = !srs && !files.prj.isEmpty();
    if ( !srs )
        return std::nullopt;
    CoordinateSystem crs;
    if ( srs->IsGeographic() )
    {
        crs.unitName = QStringLiteral( "degree" );
    }
    else
    {
        const char *unit = nullptr;
        const double length = srs->GetLinearUnits( &unit );
        crs.unitName = unitNameOf( unit );
        crs.metresPerUnit = length > 0 && std::isfinite( length ) ? length : 0;
    }
    crs.isProjected = srs->IsProjected();
    OGRErr err = OGRERR_NONE;
    crs.semiMajorAxis = srs->GetSemiMajor( &err );
    const double inverse = srs->GetInvFlattening( &err );
    // An inverse flattening of 0, as for a sphere, gives a flattening of 0; 298.257223563 gives
    // about 0.0033528.
    crs.flattening = inverse != 0 ? 1.0 / inverse : 0.0;
    // The .prj text as read is preferred. Only when it is empty or could not be read is the
    // driver's own WKT exported, and its buffer is freed with CPLFree.
    crs.wkt = QString::fromUtf8( text );
    if ( crs.wkt.isEmpty() )
    {
        char *wkt = nullptr;
        if ( srs->exportToWkt( &wkt ) == OGRERR_NONE && wkt )
            crs.wkt = QString::fromUtf8( wkt );
        CPLFree( wkt );
    }
    return crs;
}

DriverValues DriverReading::readValues( qint64 limit, TableText &text, const std::vector<char> &checkText )
{
    DriverValues read;
    QuietGdal quiet;
    const char *geometryIgnored[] = { "OGR_GEOMETRY", nullptr };
    // Geometry is not decoded while values are read; shapeOf clears this setting before it fetches
    // a shape.
    mLayer->SetIgnoredFields( geometryIgnored );
    const size_t fieldCount = mFields.size();
    const size_t expected = static_cast<size_t>( std::max<qint64>( 0, std::min( limit, mEntries ) ) );
    read.fids.reserve( expected );
    read.failed.reserve( expected );
    read.values.reserve( expected * fieldCount );
    mLayer->ResetReading();
    while ( true )
    {
        // This is taken before the fetch, so only failures reported while reading this record mark
        // it.
        const qint64 failuresBefore = quiet.failures();
        FeaturePtr f( mLayer->GetNextFeature() );
        // Reading stops at the first FID at or past limit, so it relies on the driver giving
        // records in ascending FID order.
        if ( !f || f->GetFID() >= limit )
            break;
        read.fids.push_back( f->GetFID() );
        bool failed = quiet.failures() != failuresBefore;
        for ( size_t i = 0; i < fieldCount; ++i )
        {
            const int field = static_cast<int>( i );
            // read.values.size() is evaluated before the push, so it is exactly the index this
            // value gets.
            read.values.push_back( valueOf( *f, field, mFields[i].type, text, read.values.size() ) );
            // checkText needs one entry per field. Only string fields that are set are checked,
            // and isMisencoded is false unless an encoding is declared.
            if ( checkText[i] && mFields[i].type == OFTString && f->IsFieldSetAndNotNull( field ) )
                failed = failed || text.isMisencoded( f->GetFieldAsString( field ) );
        }
        read.failed.push_back( failed );
    }
    return read;
}

Geometry DriverReading::shapeOf( qint64 fid )
{
    QuietGdal quiet;
    mLayer->SetIgnoredFields( nullptr );
    FeaturePtr f( mLayer->GetFeature( fid ) );
    OGRGeometry *g = f ? f->GetGeometryRef() : nullptr;
    if ( !g )
        return Geometry();
    // The driver reads patches of triangles as surfaces: their faces are polygons.
    std::unique_ptr<OGRGeometry> faces;
    // Polyhedral surfaces, TINs and lone triangles are turned into multipolygons from a clone, so
    // the feature's own geometry is left as it is; faces owns the clone until conversion ends.
    if ( OGR_GT_IsSubClassOf( wkbFlatten( g->getGeometryType() ), wkbPolyhedralSurface ) || wkbFlatten( g->getGeometryType() ) == wkbTriangle )
    {
        faces.reset( OGRGeometryFactory::forceToMultiPolygon( g->clone() ) );
        g = faces.get();
    }
    ShapeConverter converter;
    Geometry shape = converter.convert( g );
    return shape.isEmpty() ? Geometry() : validated( std::move( shape ) );
}

} // namespace gis::shapefile
