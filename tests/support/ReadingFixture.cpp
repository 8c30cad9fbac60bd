#include "TestSupport.h"

#include "gis/Dataset.h"
#include "gis/MapWidget.h"
#include "gis/ShapeConverter.h"
#include "legend/LegendControl.h"

#include <ogrsf_frmts.h>

#include <QDate>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace
{

/**
 * How the text of the table of \a shp is to be read. The driver hands the
 * raw bytes of a table that names no encoding (no .cpg or one that says
 * System, and code page byte 0); such a table reads as UTF-8 when every
 * field name and text value is valid UTF-8, otherwise as a whole in
 * Windows-1252 (whose five unassigned bytes become U+0081 and the like, as
 * its decoder here gives them). Any other table the driver hands in UTF-8.
 */
std::function<QString( const char * )> textReading( const QString &shp, OGRLayer &layer )
{
    const auto utf8 = []( const char *text ) { return QString::fromUtf8( text ); };
    const QString base = shp.chopped( 4 );
    const QByteArray dbf = testsupport::readBytes( base + ".dbf" );
    const bool cpgSilent =
        !QFile::exists( base + ".cpg" ) || testsupport::readBytes( base + ".cpg" ).trimmed().compare( "System", Qt::CaseInsensitive ) == 0;
    if ( !cpgSilent || dbf.size() <= 29 || dbf[29] != '\0' )
        return utf8;
    OGRFeatureDefn *defn = layer.GetLayerDefn();
    bool valid = true;
    for ( int i = 0; i < defn->GetFieldCount(); ++i )
        valid = valid && QByteArray( defn->GetFieldDefn( i )->GetNameRef() ).isValidUtf8();
    for ( auto &f : layer )
        for ( int i = 0; i < defn->GetFieldCount(); ++i )
            valid = valid && ( defn->GetFieldDefn( i )->GetType() != OFTString || QByteArray( f->GetFieldAsString( i ) ).isValidUtf8() );
    layer.ResetReading();
    if ( valid )
        return utf8;
    return []( const char *text ) -> QString { return QStringDecoder( "windows-1252" ).decode( QByteArrayView( text ) ); };
}

} // namespace

namespace testsupport
{

void makeLoadTarget( std::unique_ptr<gis::MapWidget> &map, std::unique_ptr<LegendControl> &legend )
{
    map = std::make_unique<gis::MapWidget>();
    map->resize( 400, 300 );
    legend = std::make_unique<LegendControl>();
    legend->setMapSource( map.get() );
    legend->loadLegend( true );
}

namespace
{

//! What the damage of a dataset counts against the records the driver reads, by the driver's number of the record.
class Excuses
{
  public:
    explicit Excuses( const gis::ReadDamage &damage )
    {
        for ( const gis::ReadDamage::LeftOut &out : damage.leftOut )
        {
            if ( out.kind == gis::DamageKind::RecordsLost || out.kind == gis::DamageKind::RecordsDeleted )
                mGone.emplace_back( out.source, out.source + out.count );
            else
                mByRecord.emplace( out.source, out );
        }
    }

    //! Whether the record \a fid was counted as lost or deleted.
    bool gone( qint64 fid ) const
    {
        return std::any_of( mGone.begin(), mGone.end(), [fid]( const auto &r ) { return fid >= r.first && fid < r.second; } );
    }

    //! Whether the shape of \a fid was counted as left out (\a kept: its part too small), and so may differ.
    bool shape( qint64 fid, bool kept ) const
    {
        return counted( fid, [kept]( const gis::ReadDamage::LeftOut &out ) {
            const gis::DamageCost cost = gis::damageKindRow( out.kind ).cost;
            return kept ? cost == gis::DamageCost::Parts : cost == gis::DamageCost::Shapes;
        } );
    }

    //! Whether the value of \a field of \a fid was counted as unreadable.
    bool value( qint64 fid, int field ) const
    {
        return counted( fid, [field]( const gis::ReadDamage::LeftOut &out ) {
            return out.field == field
                   && ( out.kind == gis::DamageKind::AttributesUnread || out.kind == gis::DamageKind::FieldUnread );
        } );
    }

  private:
    std::vector<std::pair<qint64, qint64>> mGone;
    std::multimap<qint64, gis::ReadDamage::LeftOut> mByRecord;

    template <typename Test> bool counted( qint64 fid, Test test ) const
    {
        const auto [from, to] = mByRecord.equal_range( fid );
        return std::any_of( from, to, [&test]( const auto &entry ) { return test( entry.second ); } );
    }
};

//! Whether \a value is what the driver reads for field \a i of \a f, real numbers within \a tolerance.
bool sameValue( const QVariant &value, OGRFeature &f, int i, double tolerance, const std::function<QString( const char * )> &text )
{
    const bool set = f.IsFieldSetAndNotNull( i );
    if ( value.isNull() != !set )
        return false;
    if ( !set )
        return true;
    switch ( f.GetFieldDefnRef( i )->GetType() )
    {
        case OFTReal:
            return std::abs( value.toDouble() - f.GetFieldAsDouble( i ) ) <= tolerance * std::max( 1.0, std::abs( value.toDouble() ) );
        case OFTInteger:
        case OFTInteger64:
            return value.toLongLong() == f.GetFieldAsInteger64( i );
        case OFTDate:
        case OFTDateTime:
            return value.toDate().toString( Qt::ISODate ).remove( '-' )
                   == QString::fromLatin1( f.GetFieldAsString( i ) ).left( 10 ).remove( '/' ).remove( '-' );
        default:
            return value.toString() == text( f.GetFieldAsString( i ) );
    }
}

} // namespace

QString differenceFromDriver( const QString &path, const gis::Dataset &dataset, double tolerance )
{
    GDALDatasetUniquePtr driver( GDALDataset::Open( QFile::encodeName( path ).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY ) );
    if ( !driver )
        return QStringLiteral( "the driver cannot open it" );
    OGRLayer *layer = driver->GetLayer( 0 );
    const int fields = layer->GetLayerDefn()->GetFieldCount();
    if ( fields != dataset.fieldNames().size() )
        return QStringLiteral( "%1 fields instead of %2" ).arg( dataset.fieldNames().size() ).arg( fields );
    const auto text = textReading( path, *layer );
    for ( int i = 0; i < fields; ++i )
    {
        const QString name = text( layer->GetLayerDefn()->GetFieldDefn( i )->GetNameRef() );
        if ( dataset.fieldNames()[i] != name )
            return QStringLiteral( "field %1 named %2 instead of %3" ).arg( i ).arg( dataset.fieldNames()[i], name );
    }
    const Excuses excused( dataset.damage() );
    gis::ShapeConverter converter;
    GEOSContextHandle_t h = gis::geosContext();
    qint64 record = 0;
    for ( auto &f : *layer )
    {
        const qint64 fid = f->GetFID();
        if ( excused.gone( fid ) )
            continue;
        // In 2D: Z and M are left aside. Patches the driver reads as surfaces are the polygons of their faces.
        const OGRGeometry *read = f->GetGeometryRef();
        std::unique_ptr<OGRGeometry> faces;
        if ( read && OGR_GT_IsSubClassOf( wkbFlatten( read->getGeometryType() ), wkbPolyhedralSurface ) )
        {
            faces.reset( OGRGeometryFactory::forceToMultiPolygon( read->clone() ) );
            read = faces.get();
        }
        gis::Geometry expected = converter.convert( read );
        if ( expected.isEmpty() )
            expected = gis::Geometry();
        expected = gis::validated( std::move( expected ) );
        if ( record >= dataset.recordCount() )
            return QStringLiteral( "record %1 missing" ).arg( record );
        const gis::Geometry &kept = dataset.shape( record );
        const bool same = kept.isNull() == expected.isNull()
                          && ( kept.isNull()
                               || ( GEOSGeomTypeId_r( h, kept.get() ) == GEOSGeomTypeId_r( h, expected.get() )
                                    && GEOSEqualsExact_r( h, kept.get(), expected.get(), tolerance ) == 1 ) );
        if ( !same && !excused.shape( fid, !kept.isNull() ) )
            return QStringLiteral( "record %1: %2 instead of %3" )
                .arg( record )
                .arg( QString::fromStdString( kept.toWkt() ), QString::fromStdString( expected.toWkt() ) );
        for ( int i = 0; i < fields; ++i )
        {
            const QVariant value = dataset.value( record, i );
            if ( !sameValue( value, *f, i, tolerance, text ) && !( value.isNull() && excused.value( fid, i ) ) )
                return QStringLiteral( "record %1, field %2: %3 instead of %4" )
                    .arg( record )
                    .arg( i )
                    .arg( value.toString(), text( f->GetFieldAsString( i ) ) );
        }
        ++record;
    }
    if ( record != dataset.recordCount() )
        return QStringLiteral( "%1 records instead of %2" ).arg( dataset.recordCount() ).arg( record );
    return QString();
}

} // namespace testsupport
