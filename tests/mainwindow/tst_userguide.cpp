#include "TestSupport.h"

#include "common/Constants.h"
#include "queries/LineBufferOverlay.h"
#include "queries/OverlaySupport.h"
#include "queries/QueryChecks.h"
#include "queries/QueryInputs.h"
#include "queries/QueryNames.h"
#include "queries/frmShowQueryData.h"
#include "queries/md_query_save.h"
#include "workspace/ClassTables.h"
#include "workspace/DamageReport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <functional>

/**
 * The user guide and the README against the program: the input limits and
 * counts the guide states are those the program applies, every message it
 * quotes is one the program's sources hold, the files, layer names and
 * fields it lists are those the program reads, and the damage lines it
 * explains are those the damage report writes, and the other way round.
 */
class TestUserGuide : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void statedLimitsAreTheChecks_data();
    void statedLimitsAreTheChecks();
    void statedCountsAreTheProgramsOwn_data();
    void statedCountsAreTheProgramsOwn();
    void explainedMessagesAreTheProgramsOwn_data();
    void explainedMessagesAreTheProgramsOwn();
    void listedFilesAreTheStandardOnes_data();
    void listedFilesAreTheStandardOnes();
    void listedInfoFieldsAreThoseShown();
    void explainedDamageLinesAreWritten_data();
    void explainedDamageLinesAreWritten();
    void writtenDamageLinesAreExplained_data();
    void writtenDamageLinesAreExplained();

  private:
    QTextDocument mGuide;
};

namespace
{
const QString kSourceDir = QStringLiteral( OSTRAPEL_SOURCE_DIR );
const QString kDamagedFile = QStringLiteral( "20_wind.shp" );


QString readText( const QString &path )
{
    QFile file( path );
    if ( !file.open( QIODevice::ReadOnly ) )
        return {};
    return QString::fromUtf8( file.readAll() );
}

QString cellText( const QTextTable &table, int row, int column )
{
    const QTextTableCell cell = table.cellAt( row, column );
    if ( !cell.isValid() )
        return {};
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition( cell.lastCursorPosition().position(), QTextCursor::KeepAnchor );
    return cursor.selectedText().replace( QChar::ParagraphSeparator, QLatin1Char( ' ' ) ).simplified();
}

QList<const QTextTable *> tables( const QTextDocument &doc )
{
    QList<const QTextTable *> found;
    for ( QTextFrame *frame : doc.rootFrame()->childFrames() )
    {
        if ( const QTextTable *table = qobject_cast<QTextTable *>( frame ) )
            found << table;
    }
    return found;
}

//! The rows below the heading row of the guide's table whose first heading is \a heading, as cell texts.
QList<QStringList> tableRows( const QTextDocument &doc, const QString &heading )
{
    for ( const QTextTable *table : tables( doc ) )
    {
        if ( cellText( *table, 0, 0 ) != heading )
            continue;
        QList<QStringList> rows;
        for ( int r = 1; r < table->rows(); ++r )
        {
            QStringList cells;
            for ( int c = 0; c < table->columns(); ++c )
                cells << cellText( *table, r, c );
            rows << cells;
        }
        return rows;
    }
    return {};
}

//! Text set as code: the guide's style sheet gives <code> a monospace family, which the document keeps in place of fixed pitch.
bool isCode( const QTextCharFormat &format )
{
    return format.fontFixedPitch() || format.fontFamilies().toStringList().contains( QStringLiteral( "monospace" ) );
}

//! Every run of code of the blocks from \a first to \a last, in order.
QStringList codeTexts( QTextBlock first, const QTextBlock &last )
{
    QStringList texts;
    QString run;
    for ( QTextBlock block = first; block.isValid(); block = block.next() )
    {
        for ( auto it = block.begin(); !it.atEnd(); ++it )
        {
            const QTextFragment fragment = it.fragment();
            if ( isCode( fragment.charFormat() ) )
            {
                run += fragment.text();
                continue;
            }
            if ( !run.isEmpty() )
                texts << run.simplified();
            run.clear();
        }
        if ( !run.isEmpty() )
            texts << run.simplified();
        run.clear();
        if ( block == last )
            break;
    }
    return texts;
}

//! Every run of code of the guide, in order.
QStringList codeTexts( const QTextDocument &doc )
{
    return codeTexts( doc.begin(), doc.lastBlock() );
}

//! The code the guide quotes in the columns headed \a heading of every table.
QStringList codeInColumns( const QTextDocument &doc, const QString &heading )
{
    QStringList texts;
    for ( const QTextTable *table : tables( doc ) )
    {
        for ( int c = 0; c < table->columns(); ++c )
        {
            if ( cellText( *table, 0, c ) != heading )
                continue;
            for ( int r = 1; r < table->rows(); ++r )
            {
                const QTextTableCell cell = table->cellAt( r, c );
                texts << codeTexts( cell.firstCursorPosition().block(), cell.lastCursorPosition().block() );
            }
        }
    }
    return texts;
}

//! A cell's comma-separated list; an empty cell is an empty list.
QStringList listed( const QString &cell )
{
    return cell.isEmpty() ? QStringList() : cell.split( QStringLiteral( ", " ) );
}

/**
 * The texts the program's sources can put together, as patterns: the string
 * literals of one statement, in order, adjacent ones joined and code between
 * them (and a %1 inside one) standing for any text.
 */
QList<QRegularExpression> programTexts()
{
    QList<QRegularExpression> patterns;
    QDirIterator files( kSourceDir + QStringLiteral( "/src" ), { QStringLiteral( "*.cpp" ), QStringLiteral( "*.h" ) },
                        QDir::Files, QDirIterator::Subdirectories );
    while ( files.hasNext() )
    {
        const QString code = readText( files.next() );
        QStringList pieces; // fixed texts; between two of them, any text
        QString literal;
        bool inserted = false; // code since the last literal
        bool leading = false;  // a text joined before the first literal: name + QStringLiteral( " already exists" )
        bool trailing = false; // and after the last: QStringLiteral( "error #" ) + QString::number( n )
        const auto flush = [&] {
            if ( !pieces.isEmpty() )
            {
                QStringList escaped;
                for ( const QString &piece : pieces )
                    escaped << QRegularExpression::escape( piece.simplified() );
                // A short text with an open end (" Error Source:" + name) would take any text for the program's.
                if ( pieces.join( QString() ).simplified().size() < 20 )
                    leading = trailing = false;
                patterns << QRegularExpression( QRegularExpression::anchoredPattern(
                    ( leading ? QStringLiteral( ".*" ) : QString() )
                    + escaped.join( QStringLiteral( ".+" ) ).replace( QRegularExpression( QStringLiteral( "%\\d" ) ),
                                                                      QStringLiteral( ".+" ) )
                    + ( trailing ? QStringLiteral( ".*" ) : QString() ) ) );
            }
            pieces.clear();
            inserted = false;
            leading = false;
            trailing = false;
        };
        for ( qsizetype i = 0; i < code.size(); ++i )
        {
            const QChar c = code.at( i );
            if ( c == QLatin1Char( '/' ) && code.mid( i, 2 ) == QLatin1String( "//" ) )
            {
                i = code.indexOf( QLatin1Char( '\n' ), i );
                if ( i < 0 )
                    break;
            }
            else if ( c == QLatin1Char( '/' ) && code.mid( i, 2 ) == QLatin1String( "/*" ) )
            {
                i = code.indexOf( QLatin1String( "*/" ), i );
                if ( i < 0 )
                    break;
                ++i;
            }
            else if ( c == QLatin1Char( '\'' ) )
            {
                i = code.indexOf( QLatin1Char( '\'' ), i + ( code.mid( i, 2 ) == QLatin1String( "'\\" ) ? 3 : 2 ) );
                if ( i < 0 )
                    break;
            }
            else if ( c == QLatin1Char( '"' ) )
            {
                literal.clear();
                for ( ++i; i < code.size() && code.at( i ) != QLatin1Char( '"' ); ++i )
                {
                    if ( code.at( i ) == QLatin1Char( '\\' ) && i + 1 < code.size() )
                    {
                        ++i;
                        literal += code.at( i ) == QLatin1Char( 'n' ) ? QChar( '\n' ) : code.at( i );
                    }
                    else
                    {
                        literal += code.at( i );
                    }
                }
                if ( inserted || pieces.isEmpty() )
                    pieces << literal;
                else
                    pieces.last() += literal;
                inserted = false;
                trailing = false;
            }
            else if ( c == QLatin1Char( ';' ) || c == QLatin1Char( '{' ) || c == QLatin1Char( '}' ) )
            {
                flush();
            }
            else if ( !c.isSpace() )
            {
                // "a" "b" is one text; "a" ) + name + QStringLiteral( "b" inserts a text between.
                inserted = true;
                leading = leading || ( pieces.isEmpty() && c == QLatin1Char( '+' ) );
                trailing = trailing || ( !pieces.isEmpty() && c == QLatin1Char( '+' ) );
            }
        }
        flush();
    }
    return patterns;
}

bool isProgramText( const QList<QRegularExpression> &patterns, const QString &text )
{
    const QString wanted = text.simplified();
    for ( const QRegularExpression &pattern : patterns )
    {
        if ( pattern.match( wanted ).hasMatch() )
            return true;
    }
    return false;
}

//! A damage line of the guide, with N and M for numbers and X for a name, as a pattern of one clause.
QRegularExpression damagePattern( const QString &sentence )
{
    QString pattern = QRegularExpression::escape( sentence );
    pattern.replace( QRegularExpression( QStringLiteral( "\\b[NM]\\b" ) ), QStringLiteral( "[0-9][0-9,]*" ) );
    pattern.replace( QRegularExpression( QStringLiteral( "\\bX\\b" ) ), QStringLiteral( ".+" ) );
    return QRegularExpression( QRegularExpression::anchoredPattern( pattern ) );
}

//! What the report writes for \a damage alone, without the file name and the full stop.
QString damageLine( const gis::ReadDamage &damage )
{
    DamageReport report;
    report.add( kDamagedFile, damage );
    QString line = report.text().section( QLatin1Char( '\n' ), -1 );
    const QString prefix = kDamagedFile + QStringLiteral( ": " );
    if ( !line.startsWith( prefix ) || !line.endsWith( QLatin1Char( '.' ) ) )
        return {};
    return line.mid( prefix.size(), line.size() - prefix.size() - 1 );
}

/**
 * The clause the report writes for one damage of every kind of the
 * loader's table, naming the layer's own file and another part of its set,
 * by name. A kind that is told only beside a loss is written beside one,
 * which is then taken off.
 */
QList<std::pair<QString, QString>> clauseOfEveryKind()
{
    QList<std::pair<QString, QString>> clauses;
    for ( const gis::DamageKindRow &row : gis::kDamageKinds )
    {
        for ( const QString &part : { kDamagedFile, QStringLiteral( "20_wind.shx" ) } )
        {
            gis::ReadDamage damage;
            damage.records = 1754;
            damage.part = part;
            gis::ReadDamage beside = damage;
            switch ( row.measure )
            {
                case gis::DamageMeasure::Unopened:
                    damage.unopened = row.kind;
                    break;
                case gis::DamageMeasure::Flag:
                case gis::DamageMeasure::Records:
                    damage.add( row.kind, 3 );
                    break;
                case gis::DamageMeasure::Fields:
                    // A damaged description may have lost the name too.
                    damage.fieldsUnread.push_back( { 2, part == kDamagedFile ? QStringLiteral( "WINDPWRD" ) : QString(), 1754 } );
                    break;
                case gis::DamageMeasure::Encoding:
                    damage.encodingNotApplied = QStringLiteral( "UTF-16" );
                    break;
                case gis::DamageMeasure::Parts:
                    beside.add( gis::DamageKind::RecordsLost, 3 );
                    damage = beside;
                    damage.damagedParts << part;
                    break;
            }
            QString clause = damageLine( damage );
            if ( beside.isDamaged() )
                clause.remove( 0, damageLine( beside ).size() + 2 );
            clauses << std::pair { QStringLiteral( "%1, %2" ).arg( QString::fromLatin1( row.name ), part ), clause };
        }
    }
    return clauses;
}

QStringList explainedDamageLines( const QTextDocument &guide )
{
    QStringList lines;
    for ( const QStringList &row : tableRows( guide, QStringLiteral( "The line says" ) ) )
        lines << row.value( 0 );
    return lines;
}
} // namespace

void TestUserGuide::initTestCase()
{
    // Numbers as the guide writes them: a decimal point, digits grouped by commas.
    QLocale::setDefault( QLocale( QLocale::English, QLocale::UnitedStates ) );
    const QString html = readText( kSourceDir + QStringLiteral( "/resources/PRAXEN_ONLINE_DOC.html" ) );
    QVERIFY( !html.isEmpty() );
    mGuide.setHtml( html );
}

void TestUserGuide::statedLimitsAreTheChecks_data()
{
    QTest::addColumn<QString>( "input" ); // the start of the guide's row
    QTest::addColumn<int>( "column" );    // 1 lowest, 2 highest
    QTest::addColumn<QString>( "query" );
    QTest::addColumn<QString>( "box" ); // the box that takes the limit; the others hold a sound value

    const QString wind = QStringLiteral( "Wind power density" );
    const QString solar = QStringLiteral( "Solar resource" );
    const QString distance = QStringLiteral( "Distance to roads or transmission lines" );
    using namespace querynames;
    QTest::newRow( "power density Min, lowest" ) << wind << 1 << kWindByPowerDensity << "min";
    QTest::newRow( "power density Max, highest" ) << wind << 2 << kWindByPowerDensity << "max";
    QTest::newRow( "power density Max, highest, combined query" ) << wind << 2 << kWindAll << "max";
    QTest::newRow( "solar Min, lowest" ) << solar << 1 << kSolar << "min";
    QTest::newRow( "solar Max, highest" ) << solar << 2 << kSolar << "max";
    QTest::newRow( "roads distance, lowest" ) << distance << 1 << kWindRoads << "distance2";
    QTest::newRow( "roads distance, highest" ) << distance << 2 << kWindRoads << "distance2";
    QTest::newRow( "transmission distance, lowest" ) << distance << 1 << kWindTransmission << "distance2";
    QTest::newRow( "transmission distance, highest" ) << distance << 2 << kWindTransmission << "distance2";
    QTest::newRow( "combined, transmission distance, lowest" ) << distance << 1 << kWindAll << "distance1";
    QTest::newRow( "combined, transmission distance, highest" ) << distance << 2 << kWindAll << "distance1";
    QTest::newRow( "combined, roads distance, lowest" ) << distance << 1 << kWindAll << "distance2";
    QTest::newRow( "combined, roads distance, highest" ) << distance << 2 << kWindAll << "distance2";
}

void TestUserGuide::statedLimitsAreTheChecks()
{
    QFETCH( QString, input );
    QFETCH( int, column );
    QFETCH( QString, query );
    QFETCH( QString, box );

    QString stated;
    for ( const QStringList &row : tableRows( mGuide, QStringLiteral( "Input" ) ) )
    {
        if ( row.value( 0 ).startsWith( input ) )
            stated = row.value( column );
    }
    bool isNumber = false;
    const double limit = stated.toDouble( &isNumber );
    QVERIFY2( isNumber, qPrintable( QStringLiteral( "the guide states no limit for " ) + input ) );

    const bool solar = query == querynames::kSolar;
    const auto check = [&]( double value ) {
        QueryInputs in;
        in.queryName = query;
        in.minText = QStringLiteral( "0" );
        in.maxText = solar ? QStringLiteral( "10" ) : QStringLiteral( "Max" );
        in.distance1Text = in.distance2Text = QStringLiteral( "1" );
        in.selectedLandUses << QStringLiteral( "FOREST" );
        const QString text = QString::number( value, 'g', 12 );
        if ( box == QLatin1String( "min" ) )
        {
            in.minText = text;
            in.maxText = QString::number( value + 1, 'g', 12 );
        }
        else if ( box == QLatin1String( "max" ) )
        {
            in.maxText = text;
        }
        else
        {
            ( box == QLatin1String( "distance1" ) ? in.distance1Text : in.distance2Text ) = text;
        }
        return md_query_functions2::CheckInputs( in );
    };

    testsupport::RecordingDialogs dialogs;
    const md_query_functions2::InputCheck atLimit = check( limit );
    QVERIFY2( atLimit.ok, qPrintable( atLimit.message ) );
    const double beyond = column == 1 ? limit - std::max( limit * 1e-3, 1e-4 ) : limit + limit * 1e-3;
    const md_query_functions2::InputCheck outside = check( beyond );
    QVERIFY( !outside.ok );
    QVERIFY2( !outside.message.isEmpty(), "refused by the check, not by a failure" );
    QVERIFY( dialogs.shown.empty() );
}

void TestUserGuide::explainedMessagesAreTheProgramsOwn_data()
{
    QTest::addColumn<QString>( "text" );
    QTest::addColumn<bool>( "own" );

    QStringList texts = codeInColumns( mGuide, QStringLiteral( "Message" ) );
    for ( const QString &code : codeTexts( mGuide ) )
    {
        if ( code.contains( QLatin1String( "Error Source:" ) ) )
            texts << code;
    }
    const QString readme = readText( kSourceDir + QStringLiteral( "/README.md" ) );
    QRegularExpressionMatchIterator quoted = QRegularExpression( QStringLiteral( "\"([^\"]+)\"" ) ).globalMatch( readme );
    while ( quoted.hasNext() )
        texts << quoted.next().captured( 1 );
    for ( QString &text : texts )
        text = text.simplified();
    texts.removeDuplicates();
    QVERIFY( texts.size() >= 15 );

    for ( const QString &text : texts )
        QTest::newRow( qPrintable( text.left( 60 ) ) ) << text << true;
    // The matcher itself must not take any text for the program's.
    QTest::newRow( "not the program's: a print error of another source" ) << "Error Source:frmPrint.cmdPrint()" << false;
    QTest::newRow( "not the program's: a message about the printer" ) << "No printer was found." << false;
    QTest::newRow( "not the program's: a text before a fixed one that begins the message" )
        << "Warning: Please select a land use." << false;
}

void TestUserGuide::explainedMessagesAreTheProgramsOwn()
{
    QFETCH( QString, text );
    QFETCH( bool, own );
    static const QList<QRegularExpression> patterns = programTexts();
    QVERIFY( patterns.size() > 100 );
    QCOMPARE( isProgramText( patterns, text ), own );
}

void TestUserGuide::statedCountsAreTheProgramsOwn_data()
{
    QTest::addColumn<QString>( "statement" ); // a pattern of the guide's text; its number is the first capture
    QTest::addColumn<qint64>( "count" );

    QTest::newRow( "rows of the results table" ) << "in up to (\\d+) rows" << qint64( frmShowQueryData::kRowCount );
    QTest::newRow( "classes the results table cannot show" )
        << "more classes than the (\\d+) rows" << qint64( frmShowQueryData::kRowCount );
    QTest::newRow( "line features before the question" )
        << "layer has (\\d+) or more features, you are asked" << md_query_functions2::LargeLayerFeatureCount;
    QTest::newRow( "result polygons saved without a question" )
        << "With more than (\\d+) polygons you are asked" << qint64( md_query_functions2::SaveWarnFeatureCount );
    QTest::newRow( "standard files" ) << "loads every file of that folder that bears one of the (\\d+) standard names"
                                      << qint64( Constants::kStandardFileNames.size() );
}

void TestUserGuide::statedCountsAreTheProgramsOwn()
{
    QFETCH( QString, statement );
    QFETCH( qint64, count );
    const QRegularExpressionMatch match =
        QRegularExpression( statement ).match( mGuide.toPlainText().simplified() );
    QVERIFY2( match.hasMatch(), qPrintable( QStringLiteral( "the guide no longer says: " ) + statement ) );
    QCOMPARE( match.captured( 1 ).toLongLong(), count );
}

void TestUserGuide::listedFilesAreTheStandardOnes_data()
{
    QTest::addColumn<QString>( "file" );
    for ( const QString &file : Constants::kStandardFileNames )
        QTest::newRow( qPrintable( file ) ) << file;
}

void TestUserGuide::listedFilesAreTheStandardOnes()
{
    QFETCH( QString, file );
    const QList<QStringList> rows = tableRows( mGuide, QStringLiteral( "File" ) );
    QCOMPARE( rows.size(), qsizetype( Constants::kStandardFileNames.size() ) );
    QStringList row;
    for ( const QStringList &r : rows )
    {
        if ( r.value( 0 ) == file )
            row = r;
    }
    QVERIFY2( !row.isEmpty(), "the guide does not list the file" );

    // The name the map and the legend show: the styled layers' legend name, else the file's own name.
    const StandardLayerStyle *style = findStandardLayerStyle( file );
    QCOMPARE( row.value( 2 ), style ? style->legendName : QFileInfo( file ).completeBaseName() );

    // What the colours, the labels and the queries read.
    QStringList read;
    if ( style && !style->rendererField.isEmpty() )
        read << style->rendererField;
    if ( style && style->labels )
        read << QStringLiteral( "NAME" );
    // The land-use list and the queries select these layers' records by FeatureID.
    using namespace md_query_functions2;
    if ( QStringList { kLandUseFile, kProtectedFile, kRoadsFile, kTransmissionFile }.contains( file ) )
        read << QStringLiteral( "FeatureID" );
    QStringList stated = listed( row.value( 3 ) );
    stated.sort();
    read.sort();
    QCOMPARE( stated, read );
}

void TestUserGuide::listedInfoFieldsAreThoseShown()
{
    const QList<QStringList> rows = tableRows( mGuide, QStringLiteral( "Files" ) );
    QCOMPARE( rows.size(), qsizetype( InfoFieldLists().size() ) );
    for ( const InfoFieldList &list : InfoFieldLists() )
    {
        bool found = false;
        for ( const QStringList &row : rows )
            found = found || ( listed( row.value( 0 ) ) == list.files && listed( row.value( 1 ) ) == list.fields );
        QVERIFY2( found, qPrintable( list.files.join( QStringLiteral( ", " ) ) ) );
    }
}

void TestUserGuide::explainedDamageLinesAreWritten_data()
{
    QTest::addColumn<QString>( "sentence" );
    const QStringList lines = explainedDamageLines( mGuide );
    QVERIFY( lines.size() >= 15 );
    for ( const QString &line : lines )
        QTest::newRow( qPrintable( line.left( 60 ) ) ) << line;
}

void TestUserGuide::explainedDamageLinesAreWritten()
{
    QFETCH( QString, sentence );
    const QRegularExpression pattern = damagePattern( sentence );
    bool written = false;
    for ( const auto &[name, clause] : clauseOfEveryKind() )
        written = written || pattern.match( clause ).hasMatch();
    QVERIFY( written );
}

void TestUserGuide::writtenDamageLinesAreExplained_data()
{
    QTest::addColumn<QString>( "clause" );
    for ( const auto &[name, clause] : clauseOfEveryKind() )
        QTest::newRow( qPrintable( name ) ) << clause;
}

void TestUserGuide::writtenDamageLinesAreExplained()
{
    QFETCH( QString, clause );
    QVERIFY( !clause.isEmpty() );
    bool explained = false;
    for ( const QString &sentence : explainedDamageLines( mGuide ) )
        explained = explained || damagePattern( sentence ).match( clause ).hasMatch();
    QVERIFY2( explained, qPrintable( clause ) );
}

QTEST_MAIN( TestUserGuide )
#include "tst_userguide.moc"
