/*
 * Loads one shapefile into memory, indexes its non-empty shapes in a GEOS STRtree, and answers
 * attribute and spatial queries on them; it also builds new polygon datasets in memory and writes
 * them out as a shapefile set. open() takes shapes, field descriptions and the record-major value
 * table from shapefile::read() and builds the tree. search() first tries expressionfilter and
 * otherwise runs OGR SQL on a Memory-driver copy of the attributes, built on first use under a
 * mutex. Writing goes createNew(), then addRecord() for each record, then stopEditing() once.
 * DataConnection checks a directory and opens or creates datasets in it.
 */
#include "Dataset.h"

#include "ExpressionFilter.h"
#include "GdalSupport.h"
#include "GeometryOps.h"
#include "GisError.h"
#include "ShapefileSet.h"
#include "TableDesc.h"
#include "shapefile/Reading.h"

#include <cpl_error.h>
#include <ogrsf_frmts.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

namespace gis
{

namespace
{

// Both integer widths become FieldInteger, date and datetime become FieldDate, and every other OGR
// type falls back to FieldString.
int fieldTypeCode( OGRFieldType type )
{
    switch ( type )
    {
        case OFTInteger:
        case OFTInteger64:
            return FieldInteger;
        case OFTReal:
            return FieldDouble;
        case OFTDate:
        case OFTDateTime:
            return FieldDate;
        default:
            return FieldString;
    }
}

// Integers map to OFTInteger64 so that 64-bit values survive in the search copy; stopEditing()
// narrows them to OFTInteger for the file. FieldShape and unknown codes become OFTString.
OGRFieldType ogrFieldType( int code )
{
    switch ( code )
    {
        case FieldInteger:
            return OFTInteger64;
        case FieldDouble:
            return OFTReal;
        case FieldDate:
            return OFTDate;
        default:
            return OFTString;
    }
}

// Maps the reader's kind numbers 1, 3 and 5 to point, line and polygon; any other number gives
// ShapeNone.
ShapeKind shapeKindOf( int kind )
{
    switch ( kind )
    {
        case 1:
            return ShapePoint;
        case 3:
            return ShapeLine;
        case 5:
            return ShapePolygon;
        default:
            return ShapeNone;
    }
}

//! Sets field \a i of \a f to \a v as a value of \a type; a null \a v makes the field null.
void setFieldValue( OGRFeature &f, int i, OGRFieldType type, const QVariant &v )
{
    // Checked before the type switch, so a null value becomes a null field instead of 0 or an
    // empty string.
    if ( v.isNull() )
    {
        f.SetFieldNull( i );
        return;
    }
    switch ( type )
    {
        case OFTReal:
            f.SetField( i, v.toDouble() );
            break;
        case OFTInteger:
        case OFTInteger64:
            f.SetField( i, static_cast<GIntBig>( v.toLongLong() ) );
            break;
        case OFTDate:
        {
            const QDate date = v.toDate();
            // Only the date part is stored; any time of day in the value is dropped.
            f.SetField( i, date.year(), date.month(), date.day() );
            break;
        }
        default:
            // Strings and every unlisted type are written as UTF-8 text.
            f.SetField( i, v.toString().toUtf8().constData() );
            break;
    }
}

// STRtree callback: each item is a record index cast to a pointer at insert time, so it is cast
// back and appended. Items arrive in tree order, not file order.
void collectItem( void *item, void *userdata )
{
    static_cast<std::vector<qint64> *>( userdata )->push_back( reinterpret_cast<qint64>( item ) );
}

} // namespace

struct Dataset::Private
{
    std::vector<QVariant> values; // record-major: values[record * fieldCount + field]
    // One entry per field, in field order, parallel to precisions; stopEditing() passes both to
    // the shapefile driver.
    std::vector<int> widths;
    std::vector<int> precisions;
    // Stays null for datasets made by createNew(), so spatial queries on them find nothing;
    // destroyed with the shared GEOS context.
    GEOSSTRtree *tree = nullptr;

    // In-memory copy of the attribute table for OGR SQL WHERE clauses, made on
    // the first search.
    mutable std::mutex searchMutex;
    // Null until the first search that expressionfilter cannot answer; guarded by searchMutex.
    mutable GdalDatasetPtr attributeCopy;

    ReadDamage damage;

    ~Private()
    {
        if ( tree )
            GEOSSTRtree_destroy_r( geosContext(), tree );
    }
};

Dataset::~Dataset() = default;

const ReadDamage &Dataset::damage() const
{
    return d->damage;
}

QString Dataset::fileName() const
{
    return QFileInfo( mPath ).fileName();
}

int Dataset::fieldIndex( const QString &name ) const
{
    for ( int i = 0; i < mFieldNames.size(); ++i )
    {
        if ( mFieldNames.at( i ).compare( name, Qt::CaseInsensitive ) == 0 )
            return i;
    }
    return -1;
}

// Record-major lookup: with 4 fields, record 2 field 1 is values[2 * 4 + 1] = values[9].
// Out-of-range input throws instead of reading past the vector.
const QVariant &Dataset::value( qint64 record, int field ) const
{
    const qint64 fieldCount = mFieldNames.size();
    // recordCount() is the shape count, so values must hold exactly recordCount() * fieldCount
    // entries.
    if ( record < 0 || record >= recordCount() || field < 0 || field >= fieldCount )
        throw GisError( "no such record or field" );
    return d->values[static_cast<size_t>( record * fieldCount + field )];
}

std::shared_ptr<Dataset> Dataset::open( const QString &path )
{
    shapefile::Content content = shapefile::read( path );
    // Any unopened reason means no usable content; lesser damage is kept in p.damage and loading
    // goes on.
    if ( content.damage.unopened != DamageKind::None )
        throw UnreadableDataset( path, content.damage );

    // Built with new because the constructor is private to Dataset.
    std::shared_ptr<Dataset> result( new Dataset );
    result->d = std::make_unique<Private>();
    Dataset &self = *result;
    Private &p = *self.d;
    self.mPath = path;
    self.mShapeKind = shapeKindOf( content.shapeKind );
    self.mCrs = std::move( content.crs );
    self.mFieldNames = content.fieldNames;
    for ( const shapefile::DriverField &field : content.fields )
    {
        self.mFieldTypes.push_back( fieldTypeCode( field.type ) );
        p.widths.push_back( field.width );
        p.precisions.push_back( field.precision );
    }
    p.values = std::move( content.values );
    self.mShapes = std::move( content.shapes );
    // No extent from the reader means no non-empty shape; the extent then stays the default Rect.
    self.mHasShapes = content.extent.has_value();
    self.mExtent = content.extent.value_or( Rect {} );
    p.damage = std::move( content.damage );

    GEOSContextHandle_t h = geosContext();
    // A node capacity of 10 entries.
    p.tree = GEOSSTRtree_create_r( h, 10 );
    // Null shapes, which the file header counts as lying at 0, 0, take no part.
    for ( size_t i = 0; i < self.mShapes.size(); ++i )
    {
        const Geometry &shape = self.mShapes[i];
        if ( shape.isEmpty() )
            continue;
        prepareForThreads( shape.get() );
        // The item is the record's position in mShapes, so skipping empty shapes leaves gaps but
        // never renumbers records.
        GEOSSTRtree_insert_r( h, p.tree, shape.get(), reinterpret_cast<void *>( static_cast<qintptr>( i ) ) );
    }
    // The tree is built on its first query; build it now so that later
    // queries only read it.
    self.recordsInRect( Rect { 0, 0, 0, 0 } );
    return result;
}

// The first non-empty shape sets the extent outright instead of being united with the default
// Rect, which would pull the extent towards 0, 0; later shapes widen it by union.
void Dataset::includeInExtent( const Geometry &shape )
{
    const std::optional<Rect> env = shape.envelope();
    if ( !env )
        return;
    mExtent = mHasShapes ? mExtent.united( *env ) : *env;
    mHasShapes = true;
}

std::vector<qint64> Dataset::recordsInRect( const Rect &r ) const
{
    std::vector<qint64> found;
    // A dataset without a tree answers with an empty list.
    if ( !d || !d->tree )
        return found;
    // The tree compares envelopes only, so the result is a candidate list; searchByDistance()
    // makes the exact test.
    const Geometry query = ops::fromRect( r );
    GEOSSTRtree_query_r( geosContext(), d->tree, query.get(), collectItem, &found );
    return found;
}

std::vector<qint64> Dataset::searchByDistance( const Point &pt, double distance ) const
{
    // A negative distance is treated as 0.
    const double dist = distance > 0 ? distance : 0.0;
    // A box around the point widened by dist on each side: point (10, 20) with distance 5 gives x
    // from 5 to 15 and y from 15 to 25.
    std::vector<qint64> candidates = recordsInRect( Rect { pt.x - dist, pt.x + dist, pt.y + dist, pt.y - dist } );
    // Sorted into file order, which the exact test below keeps.
    std::sort( candidates.begin(), candidates.end() );

    GEOSContextHandle_t h = geosContext();
    Geometry point( GEOSGeom_createPointFromXY_r( h, pt.x, pt.y ) );
    if ( point.isNull() )
        throw GisError( "cannot build search point: " + lastGeosError() );

    std::vector<qint64> found;
    for ( qint64 record : candidates )
    {
        const GEOSGeometry *g = mShapes[static_cast<size_t>( record )].get();
        // At distance 0 a polygon is hit from inside and on its boundary.
        const char hit = dist == 0 ? GEOSIntersects_r( h, g, point.get() ) : GEOSDistanceWithin_r( h, g, point.get(), dist );
        if ( hit == 2 )
            throw GisError( "distance search failed: " + lastGeosError() );
        if ( hit == 1 )
            found.push_back( record );
    }
    return found;
}

std::vector<qint64> Dataset::search( const QString &where ) const
{
    std::vector<qint64> found;
    // A blank clause selects records 0 to recordCount() - 1 without building the copy.
    if ( where.trimmed().isEmpty() )
    {
        found.resize( static_cast<size_t>( recordCount() ) );
        for ( size_t i = 0; i < found.size(); ++i )
            found[i] = static_cast<qint64>( i );
        return found;
    }
    // An empty optional means expressionfilter cannot handle the clause, so OGR SQL takes over.
    if ( std::optional<std::vector<qint64>> quick = expressionfilter::evaluate( *this, where ) )
        return std::move( *quick );

    // Held for both building and querying, because the single layer's attribute filter and read
    // cursor are shared by every search.
    std::lock_guard<std::mutex> lock( d->searchMutex );
    // Keeps GDAL's messages off the console while CPLGetLastErrorMsg() still gives the reason used
    // in the errors below.
    QuietGdal quiet;
    if ( !d->attributeCopy )
    {
        registerDrivers();
        GDALDriver *memory = GetGDALDriverManager()->GetDriverByName( "Memory" );
        GdalDatasetPtr copy( memory ? memory->Create( "", 0, 0, 0, GDT_Unknown, nullptr ) : nullptr );
        OGRLayer *layer = copy ? copy->CreateLayer( "records", nullptr, wkbNone, nullptr ) : nullptr;
        if ( !layer )
            throw GisError( "cannot prepare the attribute search" );
        const int fieldCount = static_cast<int>( mFieldNames.size() );
        std::vector<OGRFieldType> types;
        for ( int i = 0; i < fieldCount; ++i )
        {
            types.push_back( ogrFieldType( mFieldTypes[static_cast<size_t>( i )] ) );
            OGRFieldDefn fd( mFieldNames.at( i ).toUtf8().constData(), types.back() );
            if ( layer->CreateField( &fd ) != OGRERR_NONE )
                throw GisError( "cannot prepare the attribute search" );
        }
        // One feature is reused for every record; its FID is set to the record index, so matching
        // FIDs are record numbers.
        OGRFeature feature( layer->GetLayerDefn() );
        for ( qint64 r = 0; r < recordCount(); ++r )
        {
            feature.SetFID( r );
            for ( int i = 0; i < fieldCount; ++i )
                setFieldValue( feature, i, types[static_cast<size_t>( i )],
                               d->values[static_cast<size_t>( r * fieldCount + i )] );
            if ( layer->CreateFeature( &feature ) != OGRERR_NONE )
                throw GisError( "cannot prepare the attribute search" );
        }
        // Stored only once every record is in, so a throw midway leaves attributeCopy null and the
        // next search rebuilds it.
        d->attributeCopy = std::move( copy );
    }

    OGRLayer *layer = d->attributeCopy->GetLayer( 0 );
    const QByteArray clause = where.toUtf8();
    if ( layer->SetAttributeFilter( clause.constData() ) != OGRERR_NONE )
    {
        const std::string reason = CPLGetLastErrorMsg();
        // The filter is cleared before throwing so the shared layer is left unfiltered for the
        // next search.
        layer->SetAttributeFilter( nullptr );
        throw GisError( "invalid search expression \"" + where.toStdString() + "\": " + reason );
    }
    layer->ResetReading();
    // Reset so the error check after the loop reflects only errors raised while reading, since
    // GetNextFeature() returns null both at the end and on an evaluation error.
    CPLErrorReset();
    while ( FeaturePtr f { layer->GetNextFeature() } )
        found.push_back( f->GetFID() );
    const bool failed = CPLGetLastErrorType() >= CE_Failure;
    const std::string reason = CPLGetLastErrorMsg();
    // Cleared in both outcomes before any throw or return.
    layer->SetAttributeFilter( nullptr );
    if ( failed )
        throw GisError( "search \"" + where.toStdString() + "\" failed: " + reason );
    // Sorted into file order.
    std::sort( found.begin(), found.end() );
    return found;
}

// --- writing ---

std::shared_ptr<Dataset> Dataset::createNew( const QString &path, const TableDesc &desc,
                                             const std::optional<CoordinateSystem> &crs )
{
    std::shared_ptr<Dataset> result( new Dataset );
    result->d = std::make_unique<Private>();
    result->mPath = path;
    // New datasets are always polygon datasets.
    result->mShapeKind = ShapePolygon;
    result->mCrs = crs;
    result->mWritable = true;
    for ( int i = 0; i < desc.fieldCount(); ++i )
    {
        const TableDesc::FieldDesc &f = desc.field( i );
        // The file format holds at most ten characters of a field name.
        result->mFieldNames << f.name.left( 10 );
        result->mFieldTypes.push_back( f.type );
        // The description's precision becomes the field width and its scale the decimal count.
        result->d->widths.push_back( f.precision );
        result->d->precisions.push_back( f.scale );
    }
    return result;
}

qint64 Dataset::addRecord( Geometry shape, const std::vector<QVariant> &values )
{
    // Only createNew() sets mWritable, and stopEditing() clears it, so records cannot be added to
    // an opened or already written dataset.
    if ( !mWritable )
        throw GisError( "the dataset is not open for editing" );
    const size_t fieldCount = static_cast<size_t>( mFieldNames.size() );
    for ( size_t i = 0; i < fieldCount; ++i )
        d->values.push_back( i < values.size() ? values[i] : QVariant() );

    // Done before the move, which empties shape.
    includeInExtent( shape );
    mShapes.push_back( std::move( shape ) );
    return recordCount() - 1;
}

void Dataset::stopEditing()
{
    if ( !mWritable )
        throw GisError( "the dataset is not open for editing" );
    registerDrivers();
    QuietGdal quiet;

    const QFileInfo info( mPath );
    // The target without extension, for example "/data/parcels.shp" becomes "/data/parcels".
    const QString target = info.path() + QLatin1Char( '/' ) + info.completeBaseName();
    // The set is written beside the target under another name and moved into
    // place only when complete: a failure leaves an existing set of that name
    // as it was, and no partial files.
    const QString base = shapefileset::temporaryBase( target );
    // Removes the temporary set on every exit from this method, normal or by exception.
    struct PartialSet
    {
        const QString &base;
        ~PartialSet() { shapefileset::removeSet( base ); }
    } partial { base }; // declared before the dataset, so the file is closed first

    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName( "ESRI Shapefile" );
    if ( !driver )
        throw GisError( "no shapefile driver" );
    const QByteArray shpPath = QFile::encodeName( base + QStringLiteral( ".shp" ) );
    GdalDatasetPtr ds( driver->Create( shpPath.constData(), 0, 0, 0, GDT_Unknown, nullptr ) );
    if ( !ds )
        throw GisError( "cannot create " + shpPath.toStdString() + ": " + CPLGetLastErrorMsg() );
    const QByteArray layerName = QFile::encodeName( info.completeBaseName() );
    // The layer takes the target's base name, not the temporary one.
    OGRLayer *layer = ds->CreateLayer( layerName.constData(), nullptr, wkbPolygon, nullptr );
    if ( !layer )
        throw GisError( "cannot create layer: " + std::string( CPLGetLastErrorMsg() ) );

    const int fieldCount = static_cast<int>( mFieldNames.size() );
    std::vector<OGRFieldType> types;
    for ( int i = 0; i < fieldCount; ++i )
    {
        types.push_back( ogrFieldType( mFieldTypes[static_cast<size_t>( i )] ) );
        if ( types.back() == OFTInteger64 )
            types.back() = OFTInteger;
        OGRFieldDefn fd( mFieldNames.at( i ).toUtf8().constData(), types.back() );
        fd.SetWidth( d->widths[static_cast<size_t>( i )] );
        fd.SetPrecision( d->precisions[static_cast<size_t>( i )] );
        if ( layer->CreateField( &fd ) != OGRERR_NONE )
            throw GisError( "cannot create field " + mFieldNames.at( i ).toStdString() );
    }

    GEOSContextHandle_t h = geosContext();
    GEOSWKBWriter *writer = GEOSWKBWriter_create_r( h );
    // The writer emits little-endian WKB; releaseWriter destroys it on every exit, including
    // throws.
    GEOSWKBWriter_setByteOrder_r( h, writer, GEOS_WKB_NDR );
    auto releaseWriter = std::unique_ptr<GEOSWKBWriter, std::function<void( GEOSWKBWriter * )>>(
        writer, [h]( GEOSWKBWriter *w ) { GEOSWKBWriter_destroy_r( h, w ); } );

    for ( qint64 r = 0; r < recordCount(); ++r )
    {
        FeaturePtr feature( OGRFeature::CreateFeature( layer->GetLayerDefn() ) );
        const Geometry &shape = mShapes[static_cast<size_t>( r )];
        // A null shape is written as a feature with no geometry; empty but non-null shapes are
        // converted.
        if ( !shape.isNull() )
        {
            size_t size = 0;
            unsigned char *wkb = GEOSWKBWriter_write_r( h, writer, shape.get(), &size );
            if ( !wkb )
                throw GisError( "cannot convert record shape: " + lastGeosError() );
            OGRGeometry *g = nullptr;
            const OGRErr err = OGRGeometryFactory::createFromWkb( wkb, nullptr, &g, size );
            // The WKB buffer is freed before the error check, so it is released on both outcomes.
            GEOSFree_r( h, wkb );
            if ( err != OGRERR_NONE )
                throw GisError( "cannot convert record shape" );
            // The feature takes ownership of g.
            feature->SetGeometryDirectly( g );
        }
        for ( int i = 0; i < fieldCount; ++i )
            setFieldValue( *feature, i, types[static_cast<size_t>( i )], d->values[static_cast<size_t>( r * fieldCount + i )] );
        if ( layer->CreateFeature( feature.get() ) != OGRERR_NONE )
            throw GisError( "cannot write record " + std::to_string( r ) + ": " + CPLGetLastErrorMsg() );
        // Passes the number of records written so far: 1 after the first record.
        shapefileset::recordWritten( r + 1 );
    }
    // The error state is reset just before closing, so the check below sees only errors raised
    // while the driver closes and flushes the files.
    CPLErrorReset();
    ds.reset();
    if ( CPLGetLastErrorType() >= CE_Failure )
        throw GisError( "cannot write " + shpPath.toStdString() + ": " + CPLGetLastErrorMsg() );

    // The .prj is written under the temporary base, so replaceSet() moves it along with the other
    // files.
    if ( mCrs && !mCrs->wkt.isEmpty() )
    {
        QFile prj( base + QStringLiteral( ".prj" ) );
        if ( !prj.open( QIODevice::WriteOnly | QIODevice::Truncate ) || prj.write( mCrs->wkt.toUtf8() ) < 0 )
            throw GisError( "cannot write " + prj.fileName().toStdString() );
    }
    shapefileset::replaceSet( base, mPath );
    // Cleared only after replaceSet() returns; a throw leaves the dataset writable, so
    // stopEditing() can be called again.
    mWritable = false;
}

// --- data connection ---

bool DataConnection::connect()
{
    // Error 1: no path given or it does not exist; 2: not a directory; 3: the directory cannot be
    // listed or its files reached.
    const QFileInfo info( mDirectory );
    if ( mDirectory.isEmpty() || !info.exists() )
        mError = 1;
    else if ( !info.isDir() )
        mError = 2;
    else if ( !info.isReadable() || !info.isExecutable() )
        mError = 3;
    else
        mError = 0;
    mConnected = mError == 0;
    return mConnected;
}

std::shared_ptr<Dataset> DataConnection::findGeoDataset( const QString &fileName, ReadDamage *unopened ) const
{
    // The default reason, kept when not connected or when opening throws a GisError other than
    // UnreadableDataset.
    ReadDamage why;
    why.unopened = DamageKind::CannotOpen;
    why.part = fileName;
    std::shared_ptr<Dataset> found;
    if ( mConnected )
    {
        try
        {
            found = Dataset::open( QDir( mDirectory ).filePath( fileName ) );
        }
        catch ( const UnreadableDataset &e )
        {
            why = e.damage();
        }
        catch ( const GisError & )
        {
        }
    }
    if ( !found && unopened )
        *unopened = why;
    return found;
}

std::shared_ptr<Dataset> DataConnection::addGeoDataset( const QString &name, const TableDesc &desc,
                                                        const std::optional<CoordinateSystem> &crs ) const
{
    // Each failing check returns nullptr instead of throwing: blank name, unwritable directory,
    // blank field name.
    if ( !mConnected || name.trimmed().isEmpty() )
        return nullptr;
    const QFileInfo dir( mDirectory );
    if ( !dir.isDir() || !dir.isWritable() )
        return nullptr;
    for ( int i = 0; i < desc.fieldCount(); ++i )
    {
        if ( desc.field( i ).name.trimmed().isEmpty() )
            return nullptr;
    }
    QString file = name;
    // Case-insensitive, so "roads.SHP" is kept as it is.
    if ( !file.endsWith( QLatin1String( ".shp" ), Qt::CaseInsensitive ) )
        file += QStringLiteral( ".shp" );
    return Dataset::createNew( QDir( mDirectory ).filePath( file ), desc, crs );
}

} // namespace gis
