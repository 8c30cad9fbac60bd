/*
 * Drives the print window of the main program through Qt Test: it writes shapefile fixtures into
 * temporary directories, loads them into the main map, opens the print window from the menu and
 * checks its controls, side maps, legends, scale bar and the page it composes. Printing goes to
 * whatever factory PrintTarget::install holds: PageJob paints onto a 60-dpi letter image or a
 * 600-dpi PDF and counts creations, sends and aborts in a JobLog, and FakeCups answers the calls a
 * CupsPrinter makes. init and cleanup reset the recorded dialogs and query results and close any
 * print window, so each row starts with no print window open. Slots run in declaration order, and
 * the last row exits the main window, so that test stays last.
 */
#include "ResultFixture.h"
#include "TestSupport.h"

#include "common/Constants.h"
#include "common/Twips.h"
#include "gis/Dataset.h"
#include "gis/GisError.h"
#include "gis/MapWidget.h"
#include "legend/LegendControl.h"
#include "mainwindow/frmMain.h"
#include "print/CupsPrinter.h"
#include "print/PrintPage.h"
#include "print/PrintTarget.h"
#include "print/frmPrint.h"
#include "queries/md_query_functions2.h"
#include "scalebar/ScaleBarControl.h"
#include "workspace/md_functions.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <optional>

using testsupport::FieldSpec;
using testsupport::RecordingDialogs;

namespace
{
// Dialog text expected from a failed click on Print: used both when sending the page throws and
// when no printer or CUPS destination takes the job.
const QString kPrintError = QStringLiteral( " Error in cmdPrint_Click function. Error Source:frmPrint. cmdPrint_Click()" );

//! What the picture jobs of a test did.
struct JobLog
{
    // Raised in each PageJob constructor, so it counts the jobs the installed factory built.
    int created = 0;
    // Raised only at the end of endPage, after the painter has ended, so a job told to fail never
    // counts here.
    int sent = 0;
    // Raised on every abort call, whether or not a page was being painted.
    int aborted = 0;
    QImage page; //!< the last page sent
};

/**
 * A print job onto a letter-size picture at 60 dpi, or into the PDF file
 * \a pdf at 600 dpi; can be told to fail when the page is sent.
 */
class PageJob : public PrintTarget
{
  public:
    // The log is a reference into the owning PageJobs, so a job must not outlive it. With a PDF
    // path the image is never set up and the method returns early, leaving mImage null.
    PageJob( JobLog &log, bool failOnSend, const QString &pdf ) : mLog( log ), mFailOnSend( failOnSend )
    {
        ++mLog.created;
        if ( !pdf.isEmpty() )
        {
            mPdf = std::make_unique<QPdfWriter>( pdf );
            mPdf->setResolution( 600 );
            return;
        }
        // 510 x 660 pixels at 60 dpi is 8.5 x 11 inches, a letter page.
        mImage = QImage( 510, 660, QImage::Format_RGB32 );
        // 60 dots an inch over 0.0254 metres an inch is about 2362.2 dots a metre, rounded to
        // 2362; the Y axis copies it so both axes match.
        mImage.setDotsPerMeterX( static_cast<int>( std::lround( 60 / 0.0254 ) ) );
        mImage.setDotsPerMeterY( mImage.dotsPerMeterX() );
        mImage.fill( Qt::white );
    }

    QPainter &beginPage() override
    {
        // Paints on the PDF writer when one exists, otherwise on the image. Each beginPage needs a
        // following endPage or abort, since beginning an already active painter fails.
        mPainter.begin( mPdf ? static_cast<QPaintDevice *>( mPdf.get() ) : &mImage );
        return mPainter;
    }
    // Matches the device resolution set in the constructor, so composed page units map onto the
    // right pixel counts.
    double dpiX() const override { return mPdf ? 600 : 60; }
    double dpiY() const override { return dpiX(); }
    void endPage() override
    {
        // Throws before the painter is ended, leaving it active; abort then ends it, and sent
        // stays 0.
        if ( mFailOnSend )
            throw gis::GisError( "the printer went away" );
        mPainter.end();
        // Copies the letter image; for PDF output this copies the unused null image, so log.page
        // is not a picture of the PDF.
        mLog.page = mImage;
        ++mLog.sent;
    }
    void abort() override
    {
        // Ending only an active painter lets abort follow either a failed endPage or a job that
        // never began a page.
        if ( mPainter.isActive() )
            mPainter.end();
        ++mLog.aborted;
    }

  private:
    // Points into PageJobs::log, which therefore must outlive every job.
    JobLog &mLog;
    bool mFailOnSend;
    QImage mImage;
    std::unique_ptr<QPdfWriter> mPdf;
    // Declared after the devices, so it is destroyed first and any still active painting ends
    // while its device is alive.
    QPainter mPainter;
};

//! Installs a page job factory for one test and removes it afterwards.
class PageJobs
{
  public:
    // The factory captures this by pointer and the failure flag and PDF path by copy; each call
    // builds a fresh PageJob logging into this object's log, so the object must stay where it was
    // built while installed.
    explicit PageJobs( bool failOnSend = false, const QString &pdf = {} )
    {
        // Each print attempt gets its own job, so created counts attempts that reached job
        // creation.
        PrintTarget::install( [=, this] { return std::make_unique<PageJob>( log, failOnSend, pdf ); } );
    }
    // Installing an empty function removes the factory, so no print after this object dies writes
    // into its dead log.
    ~PageJobs() { PrintTarget::install( {} ); }
    JobLog log;
};

//! CUPS as a test sets it up: one default destination or none, and the answer to a submission.
class FakeCups : public CupsCalls
{
  public:
    // Left empty, it reports that there is no default destination.
    std::optional<Destination> destination;
    // Returned by printFile; the rows expecting an error dialog set 0.
    int jobId = 0;
    QStringList submitted; //!< destination names, one per submission
    QByteArray pdf;        //!< the last file submitted, as it was then
    QString pdfPath;

    std::optional<Destination> defaultDestination() override { return destination; }
    int printFile( const Destination &d, const QString &file, const QString & ) override
    {
        submitted << QString::fromUtf8( d.name );
        // Kept so the test can check afterwards that the submitted file was removed.
        pdfPath = file;
        // Read at submission time because the file is expected to be gone once the print finishes.
        pdf = testsupport::readBytes( file );
        return jobId;
    }
    // The same text whatever went wrong.
    QString lastErrorString() override { return QStringLiteral( "Destination \"PDF\" is not accepting jobs." ); }
};

// Closed WKT ring of an axis-aligned square with its lower corner at x, y; square(0, 0, 100) gives
// POLYGON((0 0,100 0,100 100,0 100,0 0)).
QString square( double x, double y, double side )
{
    return QStringLiteral( "POLYGON((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))" ).arg( x ).arg( y ).arg( x + side ).arg( y + side );
}

// 600 km wide and 400 km high, a 3:2 shape, in the UTM system it is written with.
const QString kWideCountry = QStringLiteral( "POLYGON((0 0,600000 0,600000 400000,0 400000,0 0))" );

// File name of each layer's data set, in the map's layer order, for comparing with the expected
// lists of the side maps.
QStringList fileNamesOf( const gis::MapWidget &map )
{
    QStringList names;
    for ( const gis::LayerPtr &l : map.layers() )
        names << QFileInfo( l->geoDataset()->path() ).fileName();
    return names;
}

//! Tag, legend name and visibility of each of \a map's layers, top first.
QStringList layerStates( const gis::MapWidget &map )
{
    QStringList states;
    for ( const gis::LayerPtr &l : map.layers() )
        states << l->tag + QLatin1Char( '|' ) + l->name + ( l->visible ? QStringLiteral( "|shown" ) : QStringLiteral( "|hidden" ) );
    return states;
}

//! Twips rectangle of \a w on its window.
QRect twipsOnWindow( const QWidget *w )
{
    // Pixel offset of the widget's top-left corner within its window; each axis is converted
    // separately with the widget's own twips factors.
    const QPoint p = w->mapTo( w->window(), QPoint( 0, 0 ) );
    // Each figure is rounded to whole twips, so the expected rectangles in controlsFollowDesign
    // are integers.
    return { static_cast<int>( std::lround( twips::fromPxX( p.x(), w ) ) ),
             static_cast<int>( std::lround( twips::fromPxY( p.y(), w ) ) ),
             static_cast<int>( std::lround( twips::fromPxX( w->width(), w ) ) ),
             static_cast<int>( std::lround( twips::fromPxY( w->height(), w ) ) ) };
}
} // namespace

// Test slots for the print window; the fixture files are written once in initTestCase, and every
// slot opens the window through the main menu against the shared main window.
class TestPrint : public QObject
{
    Q_OBJECT

    RecordingDialogs mDialogs;
    QTemporaryDir mAll;   //!< every standard name, a few written in other letter cases, plus odd systems
    QTemporaryDir mSmall; //!< a data directory to open through the menu
    // Becomes XDG_CACHE_HOME in initTestCase; legendPictures expects the legend bitmaps under its
    // tst_print subdirectory.
    QTemporaryDir mCache;

    // The one main window that every slot works on, so state such as layers and the clipboard
    // carries between slots unless a slot resets it.
    frmMain *main() { return frmMain::instance(); }

    /**
     * Replaces the main map's layers by the fixture files \a files, in
     * loading order (the first ends at the bottom), styled as loading does;
     * those in \a hidden are hidden.
     */
    void setMainLayers( const QStringList &files, const QStringList &hidden = {} )
    {
        gis::MapWidget *map = main()->Map1;
        // Cleared first, so the map holds exactly the files given; an empty list leaves it without
        // layers.
        map->clearLayers();
        for ( const QString &file : files )
        {
            // Opened from mAll, which holds every standard name and the odd systems written in
            // initTestCase.
            auto layer = std::make_shared<gis::Layer>( gis::Dataset::open( mAll.filePath( file ) ) );
            // The tag is the file name, which layerStates compares; the side maps are expected to
            // leave their copies untagged.
            layer->tag = file;
            md_functions::SetLayerProperties( *layer, file, QString() );
            // Hidden by file name, so a file listed twice would be hidden in both places.
            layer->visible = !hidden.contains( file );
            map->addLayer( layer );
        }
        // Redrawn so the main map has a current picture and extent before the print window copies
        // it.
        map->refresh();
    }

    //! Opens the print window through the menu.
    frmPrint *openPrint()
    {
        // The menu is the only way slots open the window; existingInstance stays null when the
        // menu builds none, as with an empty map.
        main()->mnuPrint->trigger();
        return frmPrint::existingInstance();
    }

    void closePrint()
    {
        // Closing alone leaves the form pending deletion; flushing deferred deletes makes
        // existingInstance null, so the next openPrint builds a fresh window.
        if ( frmPrint *form = frmPrint::existingInstance() )
            form->close();
        QCoreApplication::sendPostedEvents( nullptr, QEvent::DeferredDelete );
    }

    //! Page unit where pageFoot() begins.
    static constexpr double kFootTop = 3650;

    /**
     * The foot of the page printed at \a dpiX x \a dpiY from the open print
     * window: from page unit 3650 down 500 (the map's foot, the scale bar's
     * strip and the legends' heads), all across; with the scale bar when
     * \a withBar, and what it shows in \a bar.
     */
    QImage pageFoot( double dpiX, double dpiY, bool withBar, ScaleBarControl::Figures *bar = nullptr )
    {
        // Page layout for the given resolution; at 600 dpi layoutScaleY is 1 and at 300 dpi it is
        // 2 page units a pixel.
        const PageLayout layout = PageLayout::forPrinter( TwipsPerPixel::forResolution( dpiX, dpiY ) );
        const frmPrint *f = frmPrint::existingInstance();
        // 4400 by 500 page units in pixels: at 300 dpi that is 2200 x 250.
        QImage page( static_cast<int>( 4400 / layout.layoutScaleX ), static_cast<int>( 500 / layout.layoutScaleY ),
                     QImage::Format_RGB32 );
        page.fill( Qt::white );
        QPainter painter( &page );
        // Shifted up so page unit 3650 lands on row 0; composePage paints the whole page and
        // whatever lies above the foot falls off the image.
        painter.translate( 0, -kFootTop / layout.layoutScaleY );
        // The main map, no second item, the window's scale bar or none, the three legend pictures
        // in left, middle, right order (reference, resource, elevation), and the 289 that
        // pageLayout passes as the legend argument.
        const PageContent content { main()->Map1, {}, withBar ? f->sbMapView : nullptr,
                                    { f->Picture1->pixmap().toImage(), f->Picture4->pixmap().toImage(),
                                      f->Picture3->pixmap().toImage() },
                                    289 };
        // composePage returns the scale bar figures it drew, which slots compare without reading
        // pixels.
        const ScaleBarControl::Figures shown = composePage( painter, dpiX, dpiY, content );
        if ( bar )
            *bar = shown;
        return page;
    }

    //! The page printed at 60 dpi with the current state.
    QImage printedPage()
    {
        // Installed only for this click; its destructor removes the factory, and a print that sent
        // nothing returns a null image.
        PageJobs jobs;
        QTest::mouseClick( frmPrint::existingInstance()->cmdPrint, Qt::LeftButton );
        return jobs.log.page;
    }

  private slots:
    void initTestCase()
    {
        // Every fixture lives in these directories, so nothing else runs if one could not be
        // created.
        QVERIFY( mAll.isValid() && mSmall.isValid() && mCache.isValid() );
        // Set before any print window is built, so legend bitmaps are written under mCache rather
        // than the user's cache.
        qputenv( "XDG_CACHE_HOME", mCache.path().toLocal8Bit() );

        // Every fixture carries the same attribute fields, so styling by any standard name finds
        // its field.
        const std::vector<FieldSpec> fields = {
            { QStringLiteral( "WINDPWRD" ), FieldSpec::Real, 12, 3 }, { QStringLiteral( "Elev_m" ), FieldSpec::Real, 12, 3 },
            { QStringLiteral( "ANNDIR" ), FieldSpec::Real, 12, 3 },   { QStringLiteral( "ANNTILT" ), FieldSpec::Real, 12, 3 },
            { QStringLiteral( "ANNGLO" ), FieldSpec::Real, 12, 3 },   { QStringLiteral( "LAND_USE" ), FieldSpec::String, 40 },
            { QStringLiteral( "NAME" ), FieldSpec::String, 40 } };
        // One record, matching the single geometry each fixture gets.
        const std::vector<std::vector<QVariant>> row = { { 450.0, 700.0, 5.2, 5.4, 5.1, QStringLiteral( "FOREST" ),
                                                           QStringLiteral( "Name" ) } };
        // Every fixture has one feature, the given WKT, in the given coordinate system; an empty
        // system writes none.
        auto write = [&]( const QString &dir, const QString &name, const QString &wkt, const QString &srs ) {
            testsupport::writeShapefile( dir, name, { wkt }, fields, row, srs );
        };
        // Every standard name gets the same 100 km UTM square, so any of them can be loaded by
        // name.
        QStringList names( Constants::kStandardFileNames.begin(), Constants::kStandardFileNames.end() );
        // Two standard names in other letter cases, for the side-map row that expects them to be
        // matched by no map.
        names << QStringLiteral( "20_WIND.shp" ) << QStringLiteral( "30_Lakes.shp" );
        for ( const QString &name : names )
            write( mAll.path(), name, square( 0, 0, 100000 ), testsupport::kUtm );
        // A file without any coordinate system, for the scale bar error test.
        write( mAll.path(), QStringLiteral( "no_system.shp" ), square( 0, 0, 100 ), QString() );
        // A one-degree square in geographic coordinates; scaleBarUnits expects its map units to be
        // 0.
        write( mAll.path(), QStringLiteral( "degree.shp" ), square( 10, 50, 1 ),
               QStringLiteral( R"(GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],)"
                               R"(PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]])" ) );
        // A projected system whose linear unit is the foot; scaleBarUnits still expects units 2
        // and metre labels for it.
        write( mAll.path(), QStringLiteral( "feet.shp" ), square( 0, 0, 300000 ),
               QStringLiteral( R"(PROJCS["Some_Feet",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",)"
                               R"(SPHEROID["WGS_1984",6378137.0,298.257223563]],PRIMEM["Greenwich",0.0],)"
                               R"(UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],)"
                               R"(PARAMETER["False_Easting",0.0],PARAMETER["False_Northing",0.0],)"
                               R"(PARAMETER["Central_Meridian",15.0],PARAMETER["Scale_Factor",0.9996],)"
                               R"(PARAMETER["Latitude_Of_Origin",0.0],UNIT["FEET",0.3048]])" ) );

        // The 100 km square expressed in international feet, so it covers the same ground as
        // 30_lakes.shp.
        write( mAll.path(), QStringLiteral( "lakes_foot.shp" ), square( 0, 0, 100000 / testsupport::kMetresPerFoot ),
               testsupport::kUtmFeet );
        // The same in US survey feet.
        write( mAll.path(), QStringLiteral( "lakes_us_foot.shp" ), square( 0, 0, 100000 / testsupport::kMetresPerUsFoot ),
               testsupport::kUtmUsFeet );

        // A country wider than high, as the sample data set's: at the full extent it fills the map's width.
        write( mAll.path(), QStringLiteral( "wide_country.shp" ), kWideCountry, testsupport::kUtm );

        // Opened through the menu: loading order is name order.
        write( mSmall.path(), QStringLiteral( "01_elevation.shp" ), square( 0, 0, 100000 ), testsupport::kUtm );
        // The wind and lakes squares lie inside the 100 km elevation and boundary squares, so all
        // four share one full extent.
        write( mSmall.path(), QStringLiteral( "20_wind.shp" ), square( 10000, 10000, 60000 ), testsupport::kUtm );
        write( mSmall.path(), QStringLiteral( "30_lakes.shp" ), square( 20000, 20000, 5000 ), testsupport::kUtm );
        write( mSmall.path(), QStringLiteral( "39_countryboundary.shp" ), square( 0, 0, 100000 ), testsupport::kUtm );
    }

    void init()
    {
        // Recorded dialogs, query results and the running flag are cleared before each row, so a
        // row sees only its own dialogs.
        mDialogs.reset();
        md_query_functions2::cResults.reset();
        Constants::bQueryRunning = false;
    }

    void cleanup()
    {
        // Closing here means a failing row still leaves no print window for the next one.
        closePrint();
        md_query_functions2::cResults.reset();
    }

    void printOpensOnceWithLayers()
    {
        setMainLayers( {} );
        // With no layers the menu builds no window.
        QVERIFY( openPrint() == nullptr );
        setMainLayers( { "30_lakes.shp", "43_roads.shp" } );
        frmPrint *form = openPrint();
        QVERIFY( form && form->isVisible() );
        QCOMPARE( form->windowTitle(), QStringLiteral( "Print Map" ) );
        // No parent: it is a separate top-level window.
        QVERIFY( form->parentWidget() == nullptr );
        // Announced as a window, and modeless.
        QCOMPARE( QAccessible::queryAccessibleInterface( form )->role(), QAccessible::Dialog );
        QVERIFY( !form->isModal() );
        QVERIFY( mDialogs.shown.empty() );

        // Print again brings the window forward without rebuilding it: what changes
        // in the main map after the window was built does not reach it.
        main()->Map1->layer( 0 )->visible = false;
        // Hiding the top layer and adding a cities layer happen only in the main map after the
        // window was built.
        main()->Map1->addLayer( std::make_shared<gis::Layer>( gis::Dataset::open( mAll.filePath( "59_cities.shp" ) ) ) );

        QCOMPARE( openPrint(), form );
        // Still the two layers copied when the window was built, the top one still shown.
        QCOMPARE( form->Map2->layerCount(), 2 );
        QVERIFY( form->Map2->layer( 0 )->visible );
        // Both lakes and roads are reference files, so the reference map holds both.
        QCOMPARE( form->Map3->layerCount(), 2 );

        // Closed and opened again: a fresh snapshot.
        closePrint();
        frmPrint *again = openPrint();
        QCOMPARE( again->Map2->layerCount(), 3 );
        // The layer hidden earlier moved down to index 1 once the cities layer was added on top.
        QVERIFY( !again->Map2->layer( 1 )->visible );
    }

    void controlsFollowDesign()
    {
        setMainLayers( { "30_lakes.shp" } );
        frmPrint *f = openPrint();
        // A control on the window, the heading box inside its strip (reaching left of it), the stacked legends.
        QCOMPARE( twipsOnWindow( f->Map2 ), QRect( 1440, 720, 4935, 2895 ) );
        QCOMPARE( f->txtHeading->parentWidget(), f->pictHeadingEmbed );
        // The box's window rectangle, in twips, starts 240 twips left of its strip's x of 1320.
        QCOMPARE( twipsOnWindow( f->txtHeading ), QRect( 1320 - 240, 120, 6600, 315 ) );
        QCOMPARE( twipsOnWindow( f->sbMapView ), QRect( 1440, 3360, 4935, 735 ) );
        QCOMPARE( twipsOnWindow( f->legend4 ), QRect( 240, 4200, 6015, 4335 ) );
        QCOMPARE( twipsOnWindow( f->Picture4 ), QRect( 2640, 4200, 2535, 4335 ) );
        QCOMPARE( twipsOnWindow( f ).size(), QSize( 9060, 8655 ) );

        QCOMPARE( f->lblHeading->text(), QStringLiteral( "Enter Heading: (Limited to 50   characters.)" ) );
        QCOMPARE( f->Label1->text(), QStringLiteral( "Note: The legend list shown below may not show all the layer "
                                                     "information. But the printed map will have legend for all layers.     " ) );
        QVERIFY( f->txtHeading->font().bold() );
        QCOMPARE( f->txtHeading->alignment() & Qt::AlignHCenter, Qt::AlignHCenter );
        for ( const QWidget *hidden : std::initializer_list<const QWidget *> {
                  f->pictHeadFromClipboard, f->pictScalebarFromClipboard, f->Map3, f->Map5, f->Map6 } )
            QVERIFY( !hidden->isVisible() );
        QVERIFY( f->legend1->isVisible() && f->legend3->isVisible() && f->legend4->isVisible() );

        // Sixty keystrokes are typed but only fifty characters stay, so the box's limit is 50.
        QTest::keyClicks( f->txtHeading, QString( 60, QLatin1Char( 'x' ) ) );
        QCOMPARE( f->txtHeading->text(), QString( 50, QLatin1Char( 'x' ) ) );
    }

    void previewCopiesMainMap()
    {
        // The file dialog is answered with one file of mSmall; the open loads that directory's
        // four files.
        mDialogs.fileAnswers = { mSmall.filePath( QStringLiteral( "20_wind.shp" ) ) };
        main()->mnuOpen_Click();
        gis::MapWidget *map1 = main()->Map1;
        QCOMPARE( map1->layerCount(), 4 );
        map1->layer( 3 )->visible = false; // the elevation, loaded first
        map1->layer( 0 )->visible = true;  // the boundary
        gis::Rect zoomed = map1->fullExtent();
        zoomed.scaleRectangle( 0.5 );
        map1->setExtent( zoomed );

        frmPrint *f = openPrint();
        gis::MapWidget *map2 = f->Map2;
        QCOMPARE( layerStates( *map2 ), layerStates( *map1 ) );
        // Different layer objects at each index: the preview holds copies, so changing it leaves
        // the main map alone.
        for ( int i = 0; i < map1->layerCount(); ++i )
            QVERIFY( map2->layer( i ) != map1->layer( i ) );
        // The main map's extent, grown about its centre to the preview's shape.
        const gis::Rect e1 = map1->extent();
        const gis::Rect e2 = map2->extent();
        // Centres agree within a millionth of the width, so the extent was grown about the main
        // map's centre.
        QVERIFY( std::fabs( e2.center().x - e1.center().x ) < 1e-6 * e1.width() );
        QVERIFY( std::fabs( e2.center().y - e1.center().y ) < 1e-6 * e1.width() );
        // Never smaller on either axis, and equal on at least one: the extent is widened only
        // along the axis the preview's shape needs.
        QVERIFY( e2.width() >= e1.width() * ( 1 - 1e-9 ) && e2.height() >= e1.height() * ( 1 - 1e-9 ) );
        QVERIFY( std::fabs( e2.width() - e1.width() ) < 1e-6 * e1.width()
                 || std::fabs( e2.height() - e1.height() ) < 1e-6 * e1.height() );
        QVERIFY( mDialogs.shown.empty() );
    }

    void sideMaps_data()
    {
        // Files in loading order; the side maps list their files top layer first.
        QTest::addColumn<QStringList>( "files" );
        QTest::addColumn<QStringList>( "hidden" );
        QTest::addColumn<QStringList>( "reference" );
        QTest::addColumn<QStringList>( "elevation" );
        QTest::addColumn<QStringList>( "resource" );
        // All four are reference files, so the reference map lists them all, top layer first, and
        // the other two maps are empty.
        QTest::newRow( "reference layers" )
            << QStringList { "30_lakes.shp", "39_countryboundary.shp", "50_protectedarea.shp", "59_cities.shp" }
            << QStringList { "39_countryboundary.shp" }
            << QStringList { "59_cities.shp", "50_protectedarea.shp", "39_countryboundary.shp", "30_lakes.shp" }
            << QStringList() << QStringList();
        // Elevation and land use go to the elevation map, top first; roads to the reference map.
        QTest::newRow( "elevation and land use" )
            << QStringList { "01_elevation.shp", "02_landuse.shp", "43_roads.shp" } << QStringList { "02_landuse.shp" }
            << QStringList { "43_roads.shp" } << QStringList { "02_landuse.shp", "01_elevation.shp" } << QStringList();
        // The resource map takes only the first solar file loaded, with wind above it; the second
        // solar file goes nowhere.
        QTest::newRow( "first solar layer, then wind" )
            << QStringList { "11_solar_direct.shp", "14_solar_glo.shp", "20_wind.shp" } << QStringList { "20_wind.shp" }
            << QStringList() << QStringList() << QStringList { "20_wind.shp", "11_solar_direct.shp" };
        // A solar file loaded after wind is left out; only wind appears.
        QTest::newRow( "solar loaded after wind" )
            << QStringList { "20_wind.shp", "12_solar_tilt.shp" } << QStringList() << QStringList() << QStringList()
            << QStringList { "20_wind.shp" };
        // Only 20_wind counts; the further wind numbers go into no map.
        QTest::newRow( "further wind files in none" )
            << QStringList { "20_wind.shp", "21_wind.shp", "22_wind.shp" } << QStringList() << QStringList()
            << QStringList() << QStringList { "20_wind.shp" };
        // Names matched in exact case only: the upper-case wind and mixed-case lakes files go into
        // no map.
        QTest::newRow( "names in other letter cases in none" )
            << QStringList { "20_WIND.shp", "30_Lakes.shp", "18_solar_tilt.shp" } << QStringList() << QStringList()
            << QStringList() << QStringList { "18_solar_tilt.shp" };
    }

    void sideMaps()
    {
        QFETCH( QStringList, files );
        QFETCH( QStringList, hidden );
        QFETCH( QStringList, reference );
        QFETCH( QStringList, elevation );
        QFETCH( QStringList, resource );
        setMainLayers( files, hidden );
        frmPrint *f = openPrint();
        QVERIFY( mDialogs.shown.empty() );

        // The preview keeps the usual legend names though the resource map renames its solar layer.
        QCOMPARE( layerStates( *f->Map2 ), layerStates( *main()->Map1 ) );
        QCOMPARE( fileNamesOf( *f->Map3 ), reference );
        QCOMPARE( fileNamesOf( *f->Map5 ), elevation );
        QCOMPARE( fileNamesOf( *f->Map6 ), resource );
        for ( const auto &[side, legend] : { std::pair { f->Map3, f->legend1 }, std::pair { f->Map5, f->legend3 },
                                             std::pair { f->Map6, f->legend4 } } )
        {
            // Each legend has one row per layer of its side map, named as that layer.
            QCOMPARE( legend->rowCount(), side->layerCount() );
            for ( int i = 0; i < side->layerCount(); ++i )
            {
                const gis::LayerPtr &layer = side->layer( i );
                const QString file = QFileInfo( layer->geoDataset()->path() ).fileName();
                // Side maps carry no tags, unlike the preview copies.
                QVERIFY( layer->tag.isEmpty() );
                // Visibility follows the main map's hidden list file by file.
                QCOMPARE( layer->visible, !hidden.contains( file ) );
                if ( file.contains( QStringLiteral( "_solar_" ) ) )
                    QCOMPARE( layer->name, QStringLiteral( "ANNUAL AVERAGE SOLAR RESOURCES (KWH/M2/DAY)" ) );
                QCOMPARE( legend->rowName( i ), layer->name );
            }
        }
    }

    void scaleBarUnits_data()
    {
        QTest::addColumn<QString>( "file" );
        QTest::addColumn<int>( "units" );
        QTest::addColumn<QStringList>( "unitNames" ); // what the bar may show
        // Geographic data gives units 0; every projected file, feet included, gives 2.
        QTest::newRow( "Degree" ) << "degree.shp" << 0 << QStringList { "km", "m" };
        QTest::newRow( "FEET, measured in metres" ) << "feet.shp" << 2 << QStringList { "km", "m" };
        QTest::newRow( "foot" ) << "lakes_foot.shp" << 2 << QStringList { "km", "m" };
        QTest::newRow( "metre" ) << "30_lakes.shp" << 2 << QStringList { "km", "m" };
    }

    void scaleBarUnits()
    {
        QFETCH( QString, file );
        QFETCH( int, units );
        QFETCH( QStringList, unitNames );
        setMainLayers( { file } );
        // Map units are taken from the main map, before any window exists.
        QCOMPARE( frmPrint::scaleBarMapUnits( *main()->Map1 ), units );
        frmPrint *f = openPrint();
        // ctest runs this again with fontconfig hiding Liberation Sans Narrow (OSTRAPEL_FONTS=no-narrow) and
        // hiding every font (none): only without any font is the bar left out.
        const QByteArray fonts = qgetenv( "OSTRAPEL_FONTS" );
        const bool narrow = QFontDatabase::families().contains( QStringLiteral( "Liberation Sans Narrow" ) );
        // The narrow font is present exactly when the font variable is unset.
        QCOMPARE( narrow, fonts.isEmpty() );
        // Without any font, one dialog is shown and the bar has no segments; the rest does not
        // apply.
        if ( fonts == "none" )
        {
            QCOMPARE( mDialogs.texts(), QStringList { "stdole.StdFont  is not installed. Scale bar will not be printed" } );
            QCOMPARE( f->sbMapView->segmentCount(), 0 );
            return;
        }
        // Three segments whenever some font exists.
        QCOMPARE( f->sbMapView->segmentCount(), 3 );
        QVERIFY2( unitNames.contains( f->sbMapView->unitName() ), qPrintable( f->sbMapView->unitName() ) );
        // Arial Narrow 8, drawn with its stand-in, or with the system's match for it when that is missing.
        const QString drawn = QFontInfo( f->sbMapView->labelFont() ).family();
        QVERIFY2( narrow ? drawn == QStringLiteral( "Liberation Sans Narrow" ) : !drawn.isEmpty(), qPrintable( drawn ) );
        QCOMPARE( f->sbMapView->labelFont().pointSizeF(), 8.0 );
        QVERIFY( mDialogs.shown.empty() );
    }

    void layerWithoutCoordinateSystemIsReported()
    {
        setMainLayers( { "30_lakes.shp", "no_system.shp" } );
        frmPrint *f = openPrint();
        // The only dialog: the error is reported once and the load goes on.
        QCOMPARE( mDialogs.texts(),
                  QStringList { " Error in setUpScalebar function. Error Source:frmPrint.setupScalebar()" } );
        // The load goes on: the legends are there.
        QCOMPARE( f->legend1->rowCount(), 1 );
        // The reference legend picture was still made after the error.
        QVERIFY( !f->Picture1->pixmap().isNull() );
        // The page has no scale bar.
        ScaleBarControl::Figures bar;
        // Composed at 300 dpi with the bar asked for; the returned figures show none was drawn.
        pageFoot( 300, 300, true, &bar );
        QCOMPARE( bar.segmentCount, 0 );
    }

    void legendPictures_data()
    {
        QTest::addColumn<bool>( "cacheWritable" );
        QTest::newRow( "written to the cache directory" ) << true;
        QTest::newRow( "cache directory unusable" ) << false;
    }

    void legendPictures()
    {
        QFETCH( bool, cacheWritable );
        // An unusable cache: its path runs through a plain file.
        const QString blocker = mCache.filePath( QStringLiteral( "blocker" ) );
        // A plain file named blocker; a cache path running through it cannot hold a directory.
        QFile( blocker ).open( QIODevice::WriteOnly );
        // Only the unusable row points the cache at the plain file.
        if ( !cacheWritable )
            qputenv( "XDG_CACHE_HOME", blocker.toLocal8Bit() );
        setMainLayers( { "01_elevation.shp", "20_wind.shp", "30_lakes.shp" } );
        frmPrint *f = openPrint();
        // Restored right after the window was built, so later rows and slots write into mCache
        // again.
        qputenv( "XDG_CACHE_HOME", mCache.path().toLocal8Bit() );

        QVERIFY( mDialogs.shown.empty() );
        for ( const auto &[box, legend] : { std::pair { f->Picture1, f->legend1 }, std::pair { f->Picture3, f->legend3 },
                                            std::pair { f->Picture4, f->legend4 } } )
        {
            QVERIFY( !box->pixmap().isNull() );
            // Both sides converted to the same format before comparing, so only the pixels must
            // match.
            QCOMPARE( box->pixmap().toImage().convertToFormat( QImage::Format_RGB32 ),
                      legend->picture().convertToFormat( QImage::Format_RGB32 ) );
        }
        // Each bitmap sits under tst_print only when the cache was usable; removing it lets the
        // next row start without it.
        for ( const char *name : { "LegendBmp1.bmp", "LegendBmp3.bmp", "LegendBmp4.bmp" } )
        {
            const QString path = mCache.filePath( QStringLiteral( "tst_print/" ) + QLatin1String( name ) );
            QCOMPARE( QFileInfo::exists( path ), cacheWritable );
            QFile::remove( path );
        }
    }

    void previewResults_data()
    {
        QTest::addColumn<bool>( "empty" );
        QTest::addColumn<bool>( "running" );
        QTest::addColumn<QColor>( "expected" );
        QTest::newRow( "results" ) << false << false << testsupport::kResultMagenta;
        QTest::newRow( "empty result set" ) << true << false << QColor( Qt::white );
        QTest::newRow( "query running" ) << false << true << QColor( Qt::white );
    }

    void previewResults()
    {
        QFETCH( bool, empty );
        QFETCH( bool, running );
        QFETCH( QColor, expected );
        // The lakes layer is hidden so the result polygon alone decides the colour at the test
        // point.
        setMainLayers( { "30_lakes.shp" }, { "30_lakes.shp" } );
        // An empty WKT gives an empty result set, which must leave the map white.
        testsupport::setMagentaResult( empty ? QString() : square( 30000, 30000, 40000 ) );
        Constants::bQueryRunning = running;
        gis::MapWidget *map1 = main()->Map1;
        // Drawn here so the main map's cache already holds the results before the window opens.
        map1->refresh(); // the main map has drawn them

        frmPrint *f = openPrint();
        // Lets the window finish the redraws that showing it triggers before pixels are read.
        QTest::qWait( 20 ); // the redraws that showing the window brings
        // The square from 30 km to 70 km covers this point, so magenta shows there whenever
        // results are drawn.
        const gis::Point inside { 50000, 50000 };
        // Every further redraw of either map still shows them.
        for ( int redraw = 0; redraw < 2; ++redraw )
        {
            // Read from each map's cached picture, checked once before and once after a forced
            // refresh of both maps.
            QCOMPARE( f->Map2->cachedImage().pixelColor( f->Map2->fromMapPoint( inside ).toPoint() ), expected );
            QCOMPARE( map1->cachedImage().pixelColor( map1->fromMapPoint( inside ).toPoint() ), expected );
            f->Map2->refresh();
            map1->refresh();
        }
        // Reset so later slots do not see a running query.
        Constants::bQueryRunning = false;
    }

    void convTwips2Pix_data()
    {
        QTest::addColumn<float>( "perPixelY" );
        QTest::addColumn<float>( "meas" );
        QTest::addColumn<int>( "axis" );
        QTest::addColumn<int>( "pixels" ); // across, 15 twips a pixel
        // Axis 0 uses the X figure, 15 twips a pixel: 1500 / 15 = 100.
        QTest::newRow( "across at 15" ) << 15.0f << 1500.0f << 0 << 100;
        // Axis 1 uses the Y figure: 1200 / 12 = 100.
        QTest::newRow( "down, each axis its own" ) << 12.0f << 1200.0f << 1 << 100;
        // 337.5 / 15 = 22.5, rounded half to even down to 22.
        QTest::newRow( "half to even, down" ) << 15.0f << 337.5f << 0 << 22;
        // 352.5 / 15 = 23.5, rounded half to even up to 24.
        QTest::newRow( "half to even, up" ) << 15.0f << 352.5f << 0 << 24;
        // Axes other than 0 and 1 give -1 and no dialog.
        QTest::newRow( "other axis" ) << 15.0f << 1500.0f << 2 << -1;
        QTest::newRow( "negative axis" ) << 15.0f << 1500.0f << -1 << -1;
        // 1.5e7 / 15 is a million pixels, too many for 16 bits: the result is 0 and an error
        // dialog is shown.
        QTest::newRow( "beyond 16 bits" ) << 15.0f << 1.5e7f << 0 << 0;
    }

    void convTwips2Pix()
    {
        QFETCH( float, perPixelY );
        QFETCH( float, meas );
        QFETCH( int, axis );
        QFETCH( int, pixels );
        QCOMPARE( static_cast<int>( frmPrint::ConvTwips2Pix( { 15.0f, perPixelY }, meas, axis ) ), pixels );
        const QStringList reported { " Error in ConvTwips2Pix function. Error Source:frmPrint.ConvTwips2Pix()" };
        // Only the 1.5e7 row exceeds 1e6, so only it expects the dialog.
        QCOMPARE( mDialogs.texts(), meas > 1e6f ? reported : QStringList() ); // the one row beyond 16 bits
    }

    void pageLayout_data()
    {
        QTest::addColumn<double>( "dpiX" );
        QTest::addColumn<double>( "dpiY" );
        QTest::addColumn<double>( "scaleY" );
        QTest::addColumn<QRect>( "map" );
        QTest::addColumn<QRectF>( "firstLegend" ); // with ph = 289
        // At 600 dpi a page unit is a pixel: the map is 4000 x 3700 at (300, 350), the first
        // legend 1689 high from 4000 down.
        QTest::newRow( "600 dpi" ) << 600.0 << 600.0 << 1.0 << QRect( 300, 350, 4000, 3700 )
                                   << QRectF( 500, 4000, 1000, 1689 );
        // At 300 dpi every figure halves: 1689 / 2 = 844.5.
        QTest::newRow( "300 dpi" ) << 300.0 << 300.0 << 2.0 << QRect( 150, 175, 2000, 1850 )
                                   << QRectF( 250, 2000, 500, 844.5 );
        // Down at 720 dpi the scale is 2 / 2.4: 350 x 1.2 = 420, 3700 x 1.2 = 4440, 1689 x 1.2 =
        // 2026.8; across stays at 600.
        QTest::newRow( "720 dpi down" ) << 600.0 << 720.0 << 2.0 / 2.4 << QRect( 300, 420, 4000, 4440 )
                                        << QRectF( 500, 4800, 1000, 2026.8 );
        // At 1440 dpi both axes scale by 2.4: 3700 x 2.4 = 8880.
        QTest::newRow( "1440 dpi" ) << 1440.0 << 1440.0 << 1.0 / 2.4 << QRect( 720, 840, 9600, 8880 )
                                    << QRectF( 1200, 9600, 2400, 4053.6 );
    }

    void pageLayout()
    {
        QFETCH( double, dpiX );
        QFETCH( double, dpiY );
        QFETCH( double, scaleY );
        QFETCH( QRect, map );
        QFETCH( QRectF, firstLegend );
        const PageLayout layout = PageLayout::forPrinter( TwipsPerPixel::forResolution( dpiX, dpiY ) );
        QVERIFY( std::fabs( layout.layoutScaleY - scaleY ) < 1e-6 );
        QCOMPARE( layout.map(), map );
        // The first legend with 289, the value every slot passes.
        const QRectF legend = layout.legend( 0, 289 );
        QVERIFY( std::fabs( legend.x() - firstLegend.x() ) < 1e-3 );
        QCOMPARE( legend.y(), firstLegend.y() );
        QVERIFY( std::fabs( legend.width() - firstLegend.width() ) < 1e-3 );
        // Height is compared within 0.01 because the scaled figures such as 844.5 need not be
        // exact in floating point.
        QVERIFY2( std::fabs( legend.height() - firstLegend.height() ) < 1e-2, qPrintable( QString::number( legend.height() ) ) );
        // The middle and right legends stand 1000 and 2000 page units further right, as high as the first.
        QVERIFY( std::fabs( layout.legend( 2, 289 ).x() - ( 2500 / layout.layoutScaleX ) ) < 1e-3 );
        // The middle legend is exactly as high as the first.
        QCOMPARE( layout.legend( 1, 289 ).height(), legend.height() );
        // The heading stands at 250 page units.
        QVERIFY( std::fabs( layout.heading().y() - 250 / scaleY ) < 1e-3 );
        // The scale bar strip is 300 page units high.
        QVERIFY( std::fabs( layout.scaleBar().height() - 300 / scaleY ) < 1e-3 );

        // The scale bar printed here measures the map printed here: a 100 km square of the map measured on the
        // page against the bar's length and its labels. The bar stands whole above the legends.
        setMainLayers( { "30_lakes.shp" } );
        gis::MapWidget *map1 = main()->Map1;
        // Clearing the renderer makes the single symbol apply: solid navy without outline.
        map1->layer( 0 )->renderer = nullptr;
        map1->layer( 0 )->symbol.color = gis::rgb( 0, 0, 128 );
        map1->layer( 0 )->symbol.outline = false;
        // The square from 0 to 100 km fills the middle of this 300 km wide extent and crosses the
        // bottom of the map.
        map1->setExtent( gis::Rect { -50000, 150000, 250000, 50000 } ); // the square fills the map's foot in part
        openPrint();
        ScaleBarControl::Figures bar;
        // The foot composed with the bar, whose drawn figures come back in bar.
        const QImage page = pageFoot( dpiX, dpiY, true, &bar );
        // Page unit to image row of the foot: at 300 dpi, row(3700) = (3700 - 3650) / 2 = 25.
        auto row = [&]( double pageUnits ) { return static_cast<int>( ( pageUnits - kFootTop ) / scaleY ); };
        // Navy has red below 128, which excludes white and the light greys.
        auto navy = [&]( int x, int y ) { return qRed( page.pixel( x, y ) ) < 128; };
        // Segment pixels are blue with blue at least 41 above red.
        auto segment = [&]( int x, int y ) { return qBlue( page.pixel( x, y ) ) - qRed( page.pixel( x, y ) ) > 40; };
        // Ink is anything darker than near white that is not a segment pixel, as the labels are.
        auto ink = [&]( int x, int y ) { return qRed( page.pixel( x, y ) ) < 230 && !segment( x, y ); };

        // From the map's middle column out to the square's edges, just above the strip.
        const int y = row( 3700 );
        // x at 2300 page units, the map's middle column (300 + 4000 / 2), which lies inside the
        // square.
        int left = static_cast<int>( 2300 / layout.layoutScaleX );
        int right = left;
        // Walks outward while pixels stay navy, stopping at the square's left and right edges.
        while ( left > 0 && navy( left - 1, y ) )
            --left;
        while ( right + 1 < page.width() && navy( right + 1, y ) )
            ++right;
        // The square is 100 km wide: were it 200 pixels across, that is 500 m a pixel.
        const double metresPerPixel = 100000.0 / ( right - left + 1 );

        int barLeft = page.width();
        int barRight = -1;
        int inkTop = page.height();
        // Searches the bar's strip, page units 3800 to 4000, across the whole foot.
        for ( int yy = row( 3800 ); yy < row( 4000 ); ++yy )
            for ( int x = 0; x < page.width(); ++x )
            {
                if ( segment( x, yy ) )
                {
                    barLeft = std::min( barLeft, x );
                    barRight = std::max( barRight, x );
                }
                if ( ink( x, yy ) )
                    inkTop = std::min( inkTop, yy );
            }
        // Some segment pixels were found in the strip.
        QVERIFY( barRight > barLeft );
        QCOMPARE( bar.segmentCount, 3 );
        QVERIFY( bar.unitName == QStringLiteral( "km" ) || bar.unitName == QStringLiteral( "m" ) );
        // Bar length in metres: three segments of the labelled length, times 1000 when labelled in
        // km.
        const double labelled = bar.segmentLength * 3 * ( bar.unitName == QStringLiteral( "km" ) ? 1000 : 1 );
        const double barMetresPerPixel = labelled / ( barRight - barLeft + 1 );
        // The bar and the map must agree within 2% on metres a pixel.
        QVERIFY2( std::fabs( barMetresPerPixel / metresPerPixel - 1 ) < 0.02,
                  qPrintable( QStringLiteral( "bar %1 m, map %2 m a pixel" ).arg( barMetresPerPixel ).arg( metresPerPixel ) ) );
        // The labels' ink lies in the strip, below its top edge.
        QVERIFY( inkTop > row( 3800 ) && inkTop < row( 4000 ) );
        // Nothing of the legends is covered.
        const QRect legends( static_cast<int>( 500 / layout.layoutScaleX ), row( 4000 ),
                             static_cast<int>( 3000 / layout.layoutScaleX ), page.height() - row( 4000 ) );
        // The legend area, from 500 to 3500 page units across and 4000 down, must match a foot
        // composed without the bar, pixel for pixel.
        QCOMPARE( page.copy( legends ), pageFoot( dpiX, dpiY, false ).copy( legends ) );
    }

    void feetPrintTheMetreBar_data()
    {
        QTest::addColumn<QString>( "file" );
        QTest::addColumn<double>( "metresPerUnit" );
        QTest::newRow( "foot" ) << "lakes_foot.shp" << testsupport::kMetresPerFoot;
        QTest::newRow( "US survey foot" ) << "lakes_us_foot.shp" << testsupport::kMetresPerUsFoot;
    }

    void feetPrintTheMetreBar()
    {
        QFETCH( QString, file );
        QFETCH( double, metresPerUnit );
        // The 100 km lake square in metres and in the unit, shown over the same ground, prints the same bar.
        auto printedBar = [&]( const QString &lakes, double unit ) {
            // The same extent divided by the unit's metres shows the same ground for the metre and
            // feet files.
            setMainLayers( { lakes } );
            main()->Map1->setExtent( gis::Rect { -50000 / unit, 150000 / unit, 250000 / unit, 50000 / unit } );
            openPrint();
            ScaleBarControl::Figures bar;
            // Composed at 300 dpi; closing afterwards lets the second call build a new window.
            pageFoot( 300, 300, true, &bar );
            closePrint();
            return bar;
        };
        const ScaleBarControl::Figures metres = printedBar( QStringLiteral( "30_lakes.shp" ), 1 );
        // The feet file printed over the same ground as the metre one.
        const ScaleBarControl::Figures other = printedBar( file, metresPerUnit );
        QCOMPARE( metres.segmentCount, 3 );
        QCOMPARE( metres.unitName, QStringLiteral( "km" ) );
        QCOMPARE( other.segmentCount, metres.segmentCount );
        QCOMPARE( other.unitName, metres.unitName );
        QCOMPARE( other.labels, metres.labels );
        // Bar lengths in pixels agree to a millionth: a bar in feet data is still measured in
        // metres.
        QVERIFY2( std::fabs( other.barPixels - metres.barPixels ) <= 1e-6 * metres.barPixels,
                  qPrintable( QStringLiteral( "%1 pixels, in metres %2" ).arg( other.barPixels ).arg( metres.barPixels ) ) );
        QVERIFY( mDialogs.shown.empty() );
    }

    void pageAt600DpiPlacesTheMap()
    {
        setMainLayers( { "30_lakes.shp" } );
        gis::MapWidget *map = main()->Map1;
        map->layer( 0 )->renderer = nullptr;
        map->layer( 0 )->symbol.color = gis::rgb( 0, 0, 128 );
        map->layer( 0 )->symbol.outline = false;
        // The extent lies inside the lake, so every map pixel is navy.
        map->setExtent( gis::Rect { 30000, 70000, 70000, 30000 } ); // inside the lake: the whole map is navy

        // The 600-dpi page, seen at a tenth of its size: the map placed from (30, 35) to (430, 405), cut at its
        // frame from (29, 60) to (429, 375).
        QImage page( 510, 660, QImage::Format_RGB32 );
        page.fill( Qt::white );
        QPainter painter( &page );
        // A 600-dpi letter page is 5100 x 6600, so scaling by 0.1 fits it into 510 x 660.
        painter.scale( 0.1, 0.1 );
        // Only the map is given: no bar and no legend pictures.
        composePage( painter, 600, 600, PageContent { map, {}, {}, {}, 289 } );
        painter.end();

        const QColor navy( 0, 0, 128 );
        const QColor white( Qt::white );
        // Points just inside the frame's corners are navy; points just outside on each side stay
        // white.
        for ( const auto &[x, y, color] : { std::tuple { 31, 62, navy }, std::tuple { 427, 373, navy },
                                            std::tuple { 28, 200, white }, std::tuple { 432, 200, white },
                                            std::tuple { 200, 50, white }, std::tuple { 200, 390, white } } )
            QCOMPARE( page.pixelColor( x, y ), color );
    }

    void printedMapStaysInItsFrame_data()
    {
        QTest::addColumn<int>( "zoomClicks" );
        QTest::addColumn<bool>( "mapReachesBeyond" ); // the map's rectangle, uncut, holds ink outside the frame
        // At the full extent the country fits inside the frame.
        QTest::newRow( "full extent" ) << 0 << false;
        // Two zoom-in clicks make the country run beyond the frame.
        QTest::newRow( "zoomed in twice" ) << 2 << true;
    }

    void printedMapStaysInItsFrame()
    {
        QFETCH( int, zoomClicks );
        QFETCH( bool, mapReachesBeyond );
        setMainLayers( { "wide_country.shp" } );
        gis::MapWidget *map = main()->Map1;
        // The country hatched in navy over the results, so that both show.
        map->layer( 0 )->symbol = gis::Symbol { gis::rgb( 0, 0, 128 ), true, gis::rgb( 0, 0, 128 ), 1, 4, {} };
        // Results with the country's own shape, so they show wherever the country does.
        testsupport::setMagentaResult( kWideCountry );
        // Updates the main window before the zoom buttons are clicked.
        main()->UpdateInterface();
        for ( int click = 0; click < zoomClicks; ++click )
            QTest::mouseClick( main()->cmdZoomIn, Qt::LeftButton );

        // The page at 300 dpi on Letter paper, with the map and the results alone, and the map alone, uncut, in
        // its rectangle.
        const PageLayout layout = PageLayout::forPrinter( TwipsPerPixel::forResolution( 300, 300 ) );
        // 2550 x 3300 pixels is 8.5 x 11 inches at 300 dpi.
        auto blank = [] {
            QImage image( 2550, 3300, QImage::Format_RGB32 );
            image.fill( Qt::white );
            return image;
        };
        QImage page = blank();
        QPainter painter( &page );
        // The framed page with only the map and its results.
        composePage( painter, 300, 300, PageContent { map, {}, nullptr, {}, 289 } );
        painter.end();
        QImage uncut = blank();
        painter.begin( &uncut );
        // The same map drawn straight into its rectangle, without the frame's cut.
        map->outputMap( painter, QRectF( layout.map() ) );
        painter.end();

        // The frame's line may fall on the pixel either side of its edge.
        const QRect frame = layout.mapFrame().toAlignedRect();
        // Grown by one pixel on each side: the frame's line may sit on either side of its edge.
        const QRect outside = frame.adjusted( -1, -1, 1, 1 );
        // Shrunk by two pixels, so the band with the frame's line is left out of the inside
        // checks.
        const QRect inside = frame.adjusted( 2, 2, -2, -2 );
        const QRgb white = qRgb( 255, 255, 255 );
        int inkOutside = 0;
        int uncutOutside = 0;
        int differentInside = 0;
        bool resultsInside = false;
        bool mapInside = false;
        // Every pixel is either outside, inside or in the band between, which is not checked.
        for ( int y = 0; y < page.height(); ++y )
            for ( int x = 0; x < page.width(); ++x )
            {
                if ( !outside.contains( x, y ) )
                {
                    // Nothing of the framed page may show outside the frame.
                    inkOutside += page.pixel( x, y ) != white;
                    uncutOutside += uncut.pixel( x, y ) != white;
                }
                else if ( inside.contains( x, y ) )
                {
                    // Inside, the framed page must equal the uncut map exactly.
                    differentInside += page.pixel( x, y ) != uncut.pixel( x, y );
                    resultsInside = resultsInside || page.pixelColor( x, y ) == testsupport::kResultMagenta;
                    mapInside = mapInside || page.pixelColor( x, y ) == QColor( 0, 0, 128 );
                }
            }
        QCOMPARE( inkOutside, 0 );
        QCOMPARE( differentInside, 0 );
        QVERIFY( resultsInside && mapInside );
        // The uncut map reaches past the frame only in the zoomed row, so that row proves the
        // frame cuts it.
        QCOMPARE( uncutOutside > 0, mapReachesBeyond );
    }

    void printedPagePlacesEveryPart()
    {
        const QStringList files { "01_elevation.shp", "20_wind.shp", "30_lakes.shp" };
        // Every layer is hidden, so the results are the only colour in the map.
        setMainLayers( files, files );
        testsupport::setMagentaResult( square( 30000, 30000, 40000 ) );
        frmPrint *f = openPrint();
        // Set before printing so the check below can see whether printing touched the clipboard.
        QGuiApplication::clipboard()->setText( QStringLiteral( "what the user copied" ) );

        // The whole page at 60 dpi through the installed page job.
        const QImage plain = printedPage();
        QCOMPARE( plain.size(), QSize( 510, 660 ) );
        // At 60 dpi a page unit is a tenth of a pixel: the map stands at (30, 35), 400 x 370,
        // and shows the results about its middle.
        QCOMPARE( plain.pixelColor( 230, 220 ), testsupport::kResultMagenta );
        // Left of the map's x of 30.
        QCOMPARE( plain.pixelColor( 25, 100 ), QColor( Qt::white ) );
        // The dark grey frame from (29, 60), 400 x 315.
        QCOMPARE( plain.pixelColor( 29, 200 ), QColor( 64, 64, 64 ) );
        // Above the frame's top at 60, though inside the map's rectangle from 35: the frame cuts
        // the map.
        QCOMPARE( plain.pixelColor( 29, 50 ), QColor( Qt::white ) );
        // The clipboard heading picture is four times the size of the heading strip.
        QCOMPARE( f->pictHeadFromClipboard->pixmap().size(), f->pictHeadingEmbed->size() * 4 );
        // The scale bar's segments (blue) show in its strip above the legends, rows 380 to 399.
        bool segments = false;
        // Rows 380 to 399 and columns 30 to 429, the strip above the legends.
        for ( int y = 380; y < 400; ++y )
            for ( int x = 30; x < 430; ++x )
                segments = segments || plain.pixelColor( x, y ).blue() - plain.pixelColor( x, y ).red() > 40;
        QVERIFY( segments );

        // A heading changes the page only where the heading goes.
        QTest::keyClicks( f->txtHeading, QStringLiteral( "WIND SITES OF THE NORTH" ) );
        const QImage headed = printedPage();
        // The 300 x 15 pixel area from (55, 25) where the heading goes.
        const QRect heading( 55, 25, 300, 15 );
        QVERIFY( headed.copy( heading ) != plain.copy( heading ) );
        // Copies plain's heading area into the headed page; equality then proves nothing else
        // changed.
        QImage outside = headed.copy();
        QPainter blank( &outside );
        blank.drawImage( heading, plain, heading );
        blank.end();
        QCOMPARE( outside, plain );
        // The strips are painted directly, never through the clipboard.
        QCOMPARE( QGuiApplication::clipboard()->text(), QStringLiteral( "what the user copied" ) );
        // No image was put on the clipboard either.
        QVERIFY( !QGuiApplication::clipboard()->mimeData()->hasImage() );

        // The legends below the scale bar, 100 pixels wide each: the reference
        // legend left, the resource legend (wind classes, blue at the top) in the
        // middle, elevation (dark green at the bottom) right.
        auto holds = [&]( int left, const QColor &c, bool near = true ) {
            // Searches rows 400 to 559 of a 100-pixel column for a pixel within a summed channel
            // distance of 60 of the colour, or, with near false, for any pixel farther than that.
            for ( int y = 400; y < 560; ++y )
                for ( int x = left; x < left + 100; ++x )
                {
                    const QColor p = plain.pixelColor( x, y );
                    const int distance = std::abs( p.red() - c.red() ) + std::abs( p.green() - c.green() )
                                         + std::abs( p.blue() - c.blue() );
                    if ( ( distance < 60 ) == near )
                        return true;
                }
            return false;
        };
        // The left column holds something not white: the reference legend was drawn.
        QVERIFY( holds( 50, Qt::white, false ) );
        // The middle column shows blue and no dark green.
        QVERIFY( holds( 150, QColor( 0, 0, 255 ) ) );
        QVERIFY( !holds( 150, QColor( 38, 115, 0 ) ) );
        // The right column shows dark green and no blue.
        QVERIFY( holds( 250, QColor( 38, 115, 0 ) ) );
        QVERIFY( !holds( 250, QColor( 0, 0, 255 ) ) );
        QVERIFY( mDialogs.shown.empty() );
    }

    void failedPrintIsAbortedAndReported_data()
    {
        QTest::addColumn<bool>( "noPrinter" );
        QTest::newRow( "sending fails" ) << false;
        QTest::newRow( "no printer" ) << true;
    }

    void failedPrintIsAbortedAndReported()
    {
        QFETCH( bool, noPrinter );
        // The no-printer row would reach a real printer with no factory installed, so it is
        // skipped where one exists.
        if ( noPrinter && !QPrinterInfo::availablePrinters().isEmpty() )
            QSKIP( "a printer is installed here; this test must not print" );
        setMainLayers( { "30_lakes.shp" } );
        frmPrint *f = openPrint();
        // Only the sending row installs a factory; the other leaves none.
        std::optional<PageJobs> jobs;
        if ( !noPrinter )
            jobs.emplace( true );
        QTest::mouseClick( f->cmdPrint, Qt::LeftButton );
        if ( jobs )
        {
            // One job built, nothing sent and the job aborted once.
            QCOMPARE( jobs->log.created, 1 );
            QCOMPARE( jobs->log.sent, 0 );
            QCOMPARE( jobs->log.aborted, 1 );
        }
        // The same single dialog in both rows.
        QCOMPARE( mDialogs.texts(), QStringList { kPrintError } );
        // The window stays open after a failed print.
        QVERIFY( f->isVisible() );
    }

    void cupsSubmission_data()
    {
        QTest::addColumn<bool>( "printer" );
        QTest::addColumn<int>( "jobId" );
        QTest::addColumn<bool>( "reported" );
        QTest::newRow( "job accepted" ) << true << 17 << false;
        QTest::newRow( "job refused" ) << true << 0 << true;
        QTest::newRow( "no default printer" ) << false << 0 << true;
    }

    void cupsSubmission()
    {
        QFETCH( bool, printer );
        QFETCH( int, jobId );
        QFETCH( bool, reported );
        setMainLayers( { "30_lakes.shp" } );
        frmPrint *f = openPrint();
        FakeCups cups;
        if ( printer )
            cups.destination
                = CupsCalls::Destination { "PDF", QPageSize( QPageSize::A4 ), {}, QPageLayout::Landscape, { 300, 300 }, {} };
        cups.jobId = jobId;
        // Captures cups by reference; the factory is removed right after the click, before cups
        // goes out of scope.
        PrintTarget::install( [&cups] { return std::make_unique<CupsPrinter>( cups ); } );
        QTest::mouseClick( f->cmdPrint, Qt::LeftButton );
        PrintTarget::install( {} );

        QCOMPARE( mDialogs.texts(), reported ? QStringList { kPrintError } : QStringList() );
        // Without a destination nothing is submitted; otherwise exactly one file goes to PDF.
        QCOMPARE( cups.submitted, printer ? QStringList { "PDF" } : QStringList() );
        if ( !printer )
            return;
        // The temporary PDF no longer exists once the print has finished.
        QVERIFY( !QFileInfo::exists( cups.pdfPath ) );
        // One page on the printer's paper, turned as it is: A4 landscape.
        const QRegularExpression mediaBox( QStringLiteral( R"(/MediaBox \[0 0 ([\d.]+) ([\d.]+)\])" ) );
        // The PDF bytes as they were at submission, read as Latin-1 text.
        const QRegularExpressionMatch box = mediaBox.match( QString::fromLatin1( cups.pdf ) );
        QVERIFY( box.hasMatch() );
        const QSizeF points( box.captured( 1 ).toDouble(), box.captured( 2 ).toDouble() );
        // A4 landscape is about 842 x 595 points: the page follows the printer's paper and
        // orientation.
        QVERIFY2( std::fabs( points.width() - 842 ) < 1 && std::fabs( points.height() - 595 ) < 1, qPrintable( box.captured( 0 ) ) );
    }

    void pageToPdf()
    {
        setMainLayers( { "30_lakes.shp", "39_countryboundary.shp" } );
        testsupport::setMagentaResult( square( 30000, 30000, 40000 ) );
        frmPrint *f = openPrint();
        QTemporaryDir dir;
        // The PDF is written inside a directory removed when the slot ends.
        const QString path = dir.filePath( QStringLiteral( "page.pdf" ) );
        {
            // The factory is removed when this scope closes, before the file is read.
            PageJobs jobs( false, path );
            QTest::keyClicks( f->txtHeading, QStringLiteral( "Wind sites" ) );
            QTest::mouseClick( f->cmdPrint, Qt::LeftButton );
            // One page sent means endPage ended the painter on the writer, which finishes the PDF
            // file.
            QCOMPARE( jobs.log.sent, 1 );
        }
        QVERIFY( mDialogs.shown.empty() );
        const QByteArray bytes = testsupport::readBytes( path );
        // Starts like every PDF file.
        QVERIFY( bytes.startsWith( "%PDF" ) );
        // Page objects counted in the three ways their type may be followed, so the file holds
        // exactly one page.
        QCOMPARE( bytes.count( "/Type /Page\n" ) + bytes.count( "/Type /Page " ) + bytes.count( "/Type /Page>" ), 1 );
    }

    // Last: the second row closes the main window.
    void closingDropsTheWindowWithoutPrinting_data()
    {
        QTest::addColumn<bool>( "closeMain" );
        QTest::addColumn<bool>( "escape" );
        QTest::newRow( "Cancel" ) << false << false;
        QTest::newRow( "Enter and Escape in the heading change nothing, then Cancel" ) << false << true;
        // Exiting through the menu closes the main window itself.
        QTest::newRow( "main window closed" ) << true << false;
    }

    void closingDropsTheWindowWithoutPrinting()
    {
        QFETCH( bool, closeMain );
        QFETCH( bool, escape );
        setMainLayers( { "30_lakes.shp" } );
        // A guarded pointer becomes null once the form is deleted.
        QPointer<frmPrint> form( openPrint() );
        QVERIFY( form );
        // Any print attempt would create a job and be counted here.
        PageJobs jobs;
        if ( closeMain )
        {
            // The exit menu closes the print window along with the main one.
            main()->mnuExit->trigger();
        }
        else if ( escape )
        {
            // Neither key prints or closes: the window is a dialog only to assistive technology.
            QTest::keyClick( form->txtHeading, Qt::Key_Return );
            // Escape sent to the heading box, after Return.
            QTest::keyClick( form->txtHeading, Qt::Key_Escape );
            // Deferred deletes are flushed so a close from either key would have deleted the form
            // by now.
            QCoreApplication::sendPostedEvents( nullptr, QEvent::DeferredDelete );
            QVERIFY( form && form->isVisible() );
            // Command2 is the button that closes the window.
            QTest::mouseClick( form->Command2, Qt::LeftButton );
        }
        else
        {
            QTest::mouseClick( form->Command2, Qt::LeftButton );
        }
        // Flushes the deletion of the closed form before the checks.
        QCoreApplication::sendPostedEvents( nullptr, QEvent::DeferredDelete );
        QVERIFY( !form );
        QVERIFY( frmPrint::existingInstance() == nullptr );
        // The main window is gone only in the exit row.
        QCOMPARE( frmMain::existingInstance() == nullptr, closeMain );
        // No row built a print job: closing never prints.
        QCOMPARE( jobs.log.created, 0 );
    }
};

// Builds the application object and runs the private slots in declaration order, with init and
// cleanup around each row.
QTEST_MAIN( TestPrint )
#include "tst_print.moc"
