// Layers of the sample set as other writers make them (ogr2ogr and the OGR
// API with other kinds of shape, MultiPatch among them, boxes that a writer
// left 0,0,0,0, stale, loose or a little tight, records carrying blocks their
// type does not hold, record numbers and lengths the index overrules, tables
// of C-style text, of no fields or of no named encoding, a .prj shared from
// another folder), loaded as the program loads a data directory: each loads
// with what the shapefile driver reads there, and with no message unless the
// row names one.

#include "TestSupport.h"

#include "common/Constants.h"
#include "gis/MapWidget.h"
#include "legend/LegendControl.h"
#include "workspace/md_functions.h"

#include <ogrsf_frmts.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <array>
#include <functional>

namespace
{

//! Writes the layer whose base path (without extension) is the second argument from the sample layer of the first.
using Writer = std::function<void( const QString &from, const QString &to )>;

bool ogr2ogr( const QString &from, const QString &to, const QStringList &options )
{
    QProcess process;
    process.start( QStringLiteral( "ogr2ogr" ), QStringList { QStringLiteral( "-f" ), QStringLiteral( "ESRI Shapefile" ), to + ".shp",
                                                              from + ".shp" }
                                                    + options );
    return process.waitForFinished( 60000 ) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

Writer translated( const QStringList &options )
{
    return [=]( const QString &from, const QString &to ) { QVERIFY( ogr2ogr( from, to, options ) ); };
}

Writer copied()
{
    return []( const QString &from, const QString &to ) { testsupport::copyFileSet( from, to ); };
}

//! \a first, then \a then on what it wrote.
Writer andThen( const Writer &first, const std::function<void( const QString &base )> &then )
{
    return [=]( const QString &from, const QString &to ) {
        first( from, to );
        then( to );
    };
}

//! The sample layer copied, then changed by \a then.
Writer edited( const std::function<void( const QString &base )> &then )
{
    return andThen( copied(), then );
}

QByteArray boxBytes( const std::array<double, 4> &box )
{
    QByteArray bytes;
    for ( double v : box )
        bytes += testsupport::littleEndianBytes( v );
    return bytes;
}

//! The box (xmin, ymin, xmax, ymax) at \a at of \a bytes.
std::array<double, 4> boxAt( const QByteArray &bytes, qint64 at )
{
    std::array<double, 4> box {};
    for ( int i = 0; i < 4; ++i )
        box[static_cast<size_t>( i )] = qFromLittleEndian<double>( bytes.constData() + at + 8 * i );
    return box;
}

//! Sets the box in the headers of the .shp and .shx of \a base to what \a change makes of it.
void changeHeaderBox( const QString &base, const std::function<std::array<double, 4>( std::array<double, 4> )> &change )
{
    const std::array<double, 4> box = change( boxAt( testsupport::readBytes( base + ".shp" ), 36 ) );
    for ( const char *ext : { ".shp", ".shx" } )
        testsupport::patchBytes( base + ext, 36, boxBytes( box ) );
}

//! Where the content of each record of \a base starts in its .shp (after the record header), as its index gives.
std::vector<qint64> recordContents( const QString &base )
{
    const QByteArray shx = testsupport::readBytes( base + ".shx" );
    std::vector<qint64> contents;
    for ( qint64 entry = 100; entry + 8 <= shx.size(); entry += 8 )
        contents.push_back( qint64( qFromBigEndian<quint32>( shx.constData() + entry ) ) * 2 + 8 );
    return contents;
}

//! Sets the box of every record of \a base that has one to what \a change makes of it.
void changeRecordBoxes( const QString &base, const std::function<std::array<double, 4>( std::array<double, 4> )> &change )
{
    QByteArray shp = testsupport::readBytes( base + ".shp" );
    for ( qint64 content : recordContents( base ) )
    {
        const int type = qFromLittleEndian<qint32>( shp.constData() + content );
        if ( type != 0 && type % 10 != 1 )
            shp.replace( content + 4, 32, boxBytes( change( boxAt( shp, content + 4 ) ) ) );
    }
    testsupport::writeBytes( base + ".shp", shp );
}

//! The two words of a record header in the .shp.
enum class HeaderWord
{
    Number,
    ContentLength,
};

//! The sample layer with \a word in the header of each record (counted from 0) set to what \a change makes of it; the index left alone.
Writer recordHeadersChanged( HeaderWord word, const std::function<qint32( int record, qint32 value )> &change )
{
    return edited( [=]( const QString &base ) {
        QByteArray shp = testsupport::readBytes( base + ".shp" );
        int record = 0;
        for ( qint64 content : recordContents( base ) )
        {
            const qint64 at = content - ( word == HeaderWord::Number ? 8 : 4 );
            shp.replace( at, 4, testsupport::bigEndianBytes( change( record++, qFromBigEndian<qint32>( shp.constData() + at ) ) ) );
        }
        testsupport::writeBytes( base + ".shp", shp );
    } );
}

//! Sets the type of shape in both headers and in every record of \a base to \a type.
void retype( const QString &base, qint32 type )
{
    QByteArray shp = testsupport::readBytes( base + ".shp" );
    const QByteArray bytes = testsupport::littleEndianBytes( type );
    for ( qint64 content : recordContents( base ) )
        shp.replace( content, 4, bytes );
    shp.replace( 32, 4, bytes );
    testsupport::writeBytes( base + ".shp", shp );
    testsupport::patchBytes( base + ".shx", 32, bytes );
}

//! A field as the .dbf describes it: its name, type and width, where its descriptor lies and where its value lies in a row.
struct DbfField
{
    QByteArray name;
    char type;
    int width;
    qint64 descriptor;
    qint64 offset; //!< from the start of a row, its deletion flag
};

std::vector<DbfField> dbfFields( const QByteArray &dbf )
{
    std::vector<DbfField> fields;
    qint64 offset = 1;
    for ( qint64 at = 32; at + 32 <= dbf.size() && dbf[at] != '\r'; at += 32 )
    {
        const QByteArray name( dbf.constData() + at, qstrnlen( dbf.constData() + at, 11 ) );
        const DbfField field { name, dbf[at + 11], quint8( dbf[at + 16] ), at, offset };
        fields.push_back( field );
        offset += field.width;
    }
    return fields;
}

//! Sets the 11 bytes of the name of each field of the table of \a base to what \a change gives (padded with NULs, or cut).
void changeFieldNames( const QString &base, const std::function<QByteArray( const DbfField &field )> &change )
{
    QByteArray dbf = testsupport::readBytes( base + ".dbf" );
    for ( const DbfField &field : dbfFields( dbf ) )
        dbf.replace( field.descriptor, 11, change( field ).leftJustified( 11, '\0', true ) );
    testsupport::writeBytes( base + ".dbf", dbf );
}

//! Sets each value of the table of \a base (rows counted from 0) to what \a change makes of its bytes (padded with blanks, or cut).
void changeValues( const QString &base, const std::function<QByteArray( int row, const DbfField &field, const QByteArray &value )> &change )
{
    QByteArray dbf = testsupport::readBytes( base + ".dbf" );
    const qint32 rows = qFromLittleEndian<qint32>( dbf.constData() + 4 );
    const quint16 first = qFromLittleEndian<quint16>( dbf.constData() + 8 );
    const quint16 length = qFromLittleEndian<quint16>( dbf.constData() + 10 );
    for ( const DbfField &field : dbfFields( dbf ) )
    {
        for ( int row = 0; row < rows; ++row )
        {
            const qint64 at = first + qint64( row ) * length + field.offset;
            dbf.replace( at, field.width, change( row, field, dbf.mid( at, field.width ) ).leftJustified( field.width, ' ', true ) );
        }
    }
    testsupport::writeBytes( base + ".dbf", dbf );
}

//! Numbers as C-style writers leave them: the text left-aligned, a NUL after it and \a pad up to the width.
void numbersEndedByNul( const QString &base, char pad )
{
    changeValues( base, [=]( int, const DbfField &field, const QByteArray &value ) {
        const QByteArray number = value.trimmed();
        return ( field.type != 'N' && field.type != 'F' ) || number.isEmpty() ? value : ( number + '\0' ).leftJustified( field.width, pad );
    } );
}

//! Text values of \a base with a NUL in place of the first of their trailing blanks.
void textEndedByNul( const QString &base )
{
    changeValues( base, []( int, const DbfField &field, const QByteArray &value ) {
        QByteArray text = value;
        qsizetype end = value.size();
        while ( end > 0 && value[end - 1] == ' ' )
            --end;
        if ( field.type == 'C' && end > 0 && end < value.size() )
            text[end] = '\0';
        return text;
    } );
}

//! 59_cities as a writer that names no encoding leaves it: no .cpg, code page byte 0, city names and the field POP in Latin-1.
void latin1Cities( const QString &base )
{
    static const QStringList names { QStringLiteral( "Crucilândia" ), QStringLiteral( "CONCEIÇÃO DO MATO DENTRO" ),
                                     QStringLiteral( "Santo Antônio" ) };
    QFile::remove( base + ".cpg" );
    testsupport::patchBytes( base + ".dbf", 29, QByteArray( 1, '\0' ) );
    changeFieldNames( base, []( const DbfField &field ) { return field.name == "POP" ? QStringLiteral( "PÖP" ).toLatin1() : field.name; } );
    changeValues( base, []( int row, const DbfField &field, const QByteArray &value ) {
        return field.name == "NAME" && row < names.size() ? names[row].toLatin1() : value;
    } );
}

//! The sample points with \a count more appended, each 1% of the box beyond another side of it, the header box left as it was.
Writer appendedPastHeaderBox( int count )
{
    return [=]( const QString &from, const QString &to ) {
        testsupport::copyFileSet( from, to );
        const std::array<double, 4> box = boxAt( testsupport::readBytes( to + ".shp" ), 36 );
        const double dx = ( box[2] - box[0] ) / 100, dy = ( box[3] - box[1] ) / 100;
        const std::array<OGRPoint, 2> beyond { OGRPoint( box[2] + dx, ( box[1] + box[3] ) / 2 ), OGRPoint( ( box[0] + box[2] ) / 2, box[1] - dy ) };
        {
            GDALDatasetUniquePtr target( GDALDataset::Open( QFile::encodeName( to + ".shp" ).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE ) );
            QVERIFY( target );
            OGRLayer *layer = target->GetLayer( 0 );
            for ( int i = 0; i < count; ++i )
            {
                std::unique_ptr<OGRFeature> f( layer->GetFeature( i ) );
                f->SetFID( OGRNullFID );
                f->SetGeometry( &beyond[static_cast<size_t>( i )] );
                QCOMPARE( layer->CreateFeature( f.get() ), OGRERR_NONE );
            }
        }
        changeHeaderBox( to, [=]( std::array<double, 4> ) { return box; } );
    };
}

//! A world map in degrees whose eastmost vertex lies 1e-13 east of 180, as a writer's rounding leaves it.
Writer worldMapJustPast180()
{
    return []( const QString &, const QString &to ) {
        const QString east = QString::number( 180 + 1e-13, 'g', 17 );
        testsupport::writeShapefile( QFileInfo( to ).path(), QFileInfo( to ).fileName() + ".shp",
                                     { QStringLiteral( "POLYGON ((-180 -60, -30 -60, -30 75, -180 75, -180 -60))" ),
                                       QStringLiteral( "POLYGON ((-20 -40, %1 -40, %1 80, -20 80, -20 -40))" ).arg( east ),
                                       QStringLiteral( "POLYGON ((-180 -90, 180 -90, 180 -70, -180 -70, -180 -90))" ) },
                                     { { QStringLiteral( "NAME" ), testsupport::FieldSpec::String, 40 } },
                                     { { QStringLiteral( "West" ) }, { QStringLiteral( "East" ) }, { QStringLiteral( "South" ) } },
                                     testsupport::kWgs84 );
    };
}

//! The .prj of \a base moved to a folder "shared" beside its own and linked from there, as packages lay out shared files.
void prjLinkedFromSharedFolder( const QString &base )
{
    const QFileInfo prj( base + ".prj" );
    const QString shared = QStringLiteral( "../shared/" ) + prj.fileName();
    QVERIFY( prj.dir().mkpath( QStringLiteral( "../shared" ) ) );
    QVERIFY( QFile::rename( prj.filePath(), prj.dir().filePath( shared ) ) );
    QVERIFY( QFile::link( shared, prj.filePath() ) );
}

//! Replaces the table of \a base with one of no fields, a row of only the deletion flag for each of \a rows.
void tableOfNoFields( const QString &base, int rows )
{
    QByteArray dbf( 32, '\0' );
    dbf[0] = 3;
    dbf.replace( 4, 4, testsupport::littleEndianBytes( qint32( rows ) ) );
    dbf.replace( 8, 2, testsupport::littleEndianBytes( quint16( 33 ) ) );
    dbf.replace( 10, 2, testsupport::littleEndianBytes( quint16( 1 ) ) );
    dbf += '\r';
    dbf += QByteArray( rows, ' ' );
    dbf += '\x1a';
    testsupport::writeBytes( base + ".dbf", dbf );
    QFile::remove( base + ".cpg" );
}

//! The sample layer with each two records after another joined into one of several parts.
Writer joinedInPairs()
{
    return []( const QString &from, const QString &to ) {
        GDALDatasetUniquePtr source( GDALDataset::Open( QFile::encodeName( from + ".shp" ).constData(), GDAL_OF_VECTOR ) );
        QVERIFY( source );
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName( "ESRI Shapefile" );
        GDALDatasetUniquePtr target( driver->Create( QFile::encodeName( to + ".shp" ).constData(), 0, 0, 0, GDT_Unknown, nullptr ) );
        OGRLayer *in = source->GetLayer( 0 );
        const OGRwkbGeometryType multi = OGR_GT_GetCollection( wkbFlatten( in->GetGeomType() ) );
        OGRLayer *out = target->CreateLayer( QFileInfo( to ).fileName().toUtf8().constData(), in->GetSpatialRef(), multi, nullptr );
        for ( int i = 0; i < in->GetLayerDefn()->GetFieldCount(); ++i )
            out->CreateField( in->GetLayerDefn()->GetFieldDefn( i ) );
        std::unique_ptr<OGRFeature> kept;
        for ( auto &f : *in )
        {
            if ( !kept )
            {
                kept.reset( f->Clone() );
                continue;
            }
            auto *parts = OGRGeometryFactory::createGeometry( multi )->toGeometryCollection();
            parts->addGeometry( kept->GetGeometryRef() );
            parts->addGeometry( f->GetGeometryRef() );
            kept->SetGeometryDirectly( parts );
            QCOMPARE( out->CreateFeature( kept.get() ), OGRERR_NONE );
            kept.reset();
        }
        if ( kept )
            QCOMPARE( out->CreateFeature( kept.get() ), OGRERR_NONE );
    };
}

const auto zeroBox = []( std::array<double, 4> ) { return std::array<double, 4> { 0, 0, 0, 0 }; };

} // namespace

Q_DECLARE_METATYPE( Writer )

class TestOtherWriters : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();

    void loadsAsTheDriverReads_data();
    void loadsAsTheDriverReads();

  private:
    QTemporaryDir mRoot;
    QString mSample;
};

void TestOtherWriters::initTestCase()
{
    QVERIFY( mRoot.isValid() );
    QVERIFY2( !qEnvironmentVariableIsEmpty( "OSTRAPEL_SAMPLEDATA" ), "OSTRAPEL_SAMPLEDATA names the generator" );
    Constants::sStandardFiles = Constants::kStandardFileNames;
    GDALAllRegister();
    mSample = mRoot.filePath( QStringLiteral( "sample" ) );
    QProcess generator;
    generator.start( qEnvironmentVariable( "OSTRAPEL_SAMPLEDATA" ), { mSample } );
    QVERIFY( generator.waitForFinished( 120000 ) && generator.exitCode() == 0 );
}

void TestOtherWriters::loadsAsTheDriverReads_data()
{
    QTest::addColumn<QString>( "layer" );
    QTest::addColumn<Writer>( "writer" );
    QTest::addColumn<qint64>( "records" );
    QTest::addColumn<QString>( "message" ); // the one message the load gives, if any

    const auto row = []( const char *tag, const QString &layer, const Writer &writer, qint64 records, const QString &message = {} ) {
        QTest::newRow( tag ) << layer << writer << records << message;
    };
    const auto halfWidth = []( std::array<double, 4> b ) { return std::array<double, 4> { b[0], b[1], ( b[0] + b[2] ) / 2, b[3] }; };
    const auto looser = []( std::array<double, 4> b ) { return std::array<double, 4> { b[0] - 0.5, b[1] - 0.5, b[2] + 0.5, b[3] + 0.5 }; };
    const auto tighter = []( std::array<double, 4> b ) {
        const double dx = ( b[2] - b[0] ) / 200, dy = ( b[3] - b[1] ) / 200;
        return std::array<double, 4> { b[0] + dx, b[1] + dy, b[2] - dx, b[3] - dy };
    };
    const QStringList flat { QStringLiteral( "-dim" ), QStringLiteral( "XY" ) };

    row( "lines, 2D", "43_roads", translated( flat ), 747 );
    row( "lines, with Z", "43_roads", translated( { "-dim", "XYZ" } ), 747 );
    row( "lines, with M", "43_roads", translated( { "-dim", "XYM" } ), 747 );
    row( "polygons, with Z and M", "02_landuse", translated( { "-dim", "XYZM" } ), 431 );
    row( "points, with Z", "59_cities", translated( { "-dim", "XYZ" } ), 40 );
    row( "points, with M", "53_airports", translated( { "-dim", "XYM" } ), 9 );
    row( "lines, multipart", "43_roads", joinedInPairs(), 374 );
    row( "polygons, multipart", "30_lakes", joinedInPairs(), 4 );
    row( "polygons, MultiPatch", "30_lakes", translated( { "-lco", "SHPT=MULTIPATCH" } ), 8 );
    row( "polygons, record boxes a little larger", "02_landuse",
         andThen( translated( flat ), [=]( const QString &b ) { changeRecordBoxes( b, looser ); } ), 431 );
    row( "lines, record boxes a little larger", "43_roads",
         andThen( translated( flat ), [=]( const QString &b ) { changeRecordBoxes( b, looser ); } ), 747 );
    row( "polygons, record boxes 1% too small", "02_landuse", edited( [=]( const QString &b ) { changeRecordBoxes( b, tighter ); } ), 431 );
    row( "lines, record boxes 1% too small", "43_roads", edited( [=]( const QString &b ) { changeRecordBoxes( b, tighter ); } ), 747 );

    // Boxes a writer never filled in or did not update.
    row( "polygons, header box 0,0,0,0", "30_lakes", edited( [=]( const QString &b ) { changeHeaderBox( b, zeroBox ); } ), 8 );
    row( "lines, header box 0,0,0,0", "43_roads", edited( [=]( const QString &b ) { changeHeaderBox( b, zeroBox ); } ), 747 );
    row( "points, header box 0,0,0,0", "53_airports", edited( [=]( const QString &b ) { changeHeaderBox( b, zeroBox ); } ), 9 );
    row( "polygons, header box over half the data", "02_landuse", edited( [=]( const QString &b ) { changeHeaderBox( b, halfWidth ); } ), 431 );
    row( "points, header box over half the data", "59_cities", edited( [=]( const QString &b ) { changeHeaderBox( b, halfWidth ); } ), 40 );
    row( "points, one appended past the header box", "53_airports", appendedPastHeaderBox( 1 ), 10 );
    row( "points, two appended past the header box", "59_cities", appendedPastHeaderBox( 2 ), 42 );
    row( "polygons, record boxes 0,0,0,0", "30_lakes", edited( [=]( const QString &b ) { changeRecordBoxes( b, zeroBox ); } ), 8 );
    row( "lines, record boxes 0,0,0,0", "43_roads", edited( [=]( const QString &b ) { changeRecordBoxes( b, zeroBox ); } ), 747 );
    const Writer zeroUnderHalf = edited( [=]( const QString &b ) {
        changeRecordBoxes( b, zeroBox );
        changeHeaderBox( b, halfWidth );
    } );
    row( "polygons, record boxes 0,0,0,0 under a header box over half the data", "02_landuse", zeroUnderHalf, 431 );
    row( "lines, record boxes 0,0,0,0 under a header box over half the data", "43_roads", zeroUnderHalf, 747 );
    row( "degrees, eastmost vertex 1e-13 past 180", "39_countryboundary", worldMapJustPast180(), 3 );

    // Record headers that the index overrules.
    const Writer numberedFrom0 = recordHeadersChanged( HeaderWord::Number, []( int, qint32 n ) { return n - 1; } );
    row( "points, record numbers from 0", "53_airports", numberedFrom0, 9 );
    row( "polygons, record numbers from 0", "30_lakes", numberedFrom0, 8 );
    row( "polygons, one record number 9999", "02_landuse",
         recordHeadersChanged( HeaderWord::Number, []( int r, qint32 n ) { return r == 7 ? 9999 : n; } ), 431 );
    row( "polygons, one content length 0 in the .shp", "30_lakes",
         recordHeadersChanged( HeaderWord::ContentLength, []( int r, qint32 n ) { return r == 2 ? 0 : n; } ), 8 );
    row( "lines, one content length longer in the .shp", "43_roads",
         recordHeadersChanged( HeaderWord::ContentLength, []( int r, qint32 n ) { return r == 2 ? n + 100 : n; } ), 747 );

    // Z and M blocks under the type of M only, beside a table of no fields.
    row( "PolyLineM records with Z and M blocks, table of no fields", "43_roads", andThen( translated( { "-dim", "XYZM" } ), []( const QString &b ) {
             retype( b, 23 );
             tableOfNoFields( b, 747 );
         } ),
         747 );

    // Tables as C-style and dBASE-era writers leave them.
    row( "numbers left-aligned, ended by a NUL, NULs after", "20_wind", edited( []( const QString &b ) { numbersEndedByNul( b, '\0' ); } ), 1754 );
    row( "numbers left-aligned, ended by a NUL, blanks after", "20_wind", edited( []( const QString &b ) { numbersEndedByNul( b, ' ' ); } ), 1754 );
    row( "text ended by a NUL before its blanks", "59_cities", edited( textEndedByNul ), 40 );
    row( "field names with bytes after their NUL", "59_cities",
         edited( []( const QString &b ) { changeFieldNames( b, []( const DbfField &f ) { return f.name + '\0' + "ULATIONXYZ"; } ); } ), 40 );
    row( "Latin-1 table, no .cpg", "59_cities", edited( latin1Cities ), 40 );
    row( "Latin-1 table, .cpg System", "59_cities", edited( []( const QString &b ) {
             latin1Cities( b );
             testsupport::writeBytes( b + ".cpg", "System" );
         } ),
         40 );

    row( "points, .prj a link into a shared folder", "59_cities", edited( prjLinkedFromSharedFolder ), 40,
         QStringLiteral( "Some files of the data directory are damaged. What could not be read is left out of the map and of the queries.\n\n"
                         "59_cities.shp: its coordinate system (.prj) is a link to a file outside the folder and was not read." ) );
}

void TestOtherWriters::loadsAsTheDriverReads()
{
    QFETCH( QString, layer );
    QFETCH( Writer, writer );
    QFETCH( qint64, records );
    QFETCH( QString, message );
    const QString dir = mRoot.filePath( QString::fromLatin1( QTest::currentDataTag() ).replace( QRegularExpression( "\\W+" ), "-" ) );
    QVERIFY( QDir().mkpath( dir ) );
    writer( QDir( mSample ).filePath( layer ), QDir( dir ).filePath( layer ) );

    testsupport::RecordingDialogs dialogs;
    std::unique_ptr<gis::MapWidget> map;
    std::unique_ptr<LegendControl> legend;
    testsupport::makeLoadTarget( map, legend );
    md_functions::LoadProject( layer + ".shp", QDir( dir ).filePath( layer + ".shp" ), *map, *legend );
    QCOMPARE( dialogs.texts().join( '\n' ), message );
    QCOMPARE( map->layerCount(), 1 );
    const gis::Dataset &dataset = *map->layer( 0 )->geoDataset();
    QCOMPARE( dataset.recordCount(), records );
    const QString difference = testsupport::differenceFromDriver( QDir( dir ).filePath( layer + ".shp" ), dataset, 1e-9 );
    QVERIFY2( difference.isEmpty(), qPrintable( difference ) );
}

QTEST_MAIN( TestOtherWriters )
#include "tst_other_writers.moc"
