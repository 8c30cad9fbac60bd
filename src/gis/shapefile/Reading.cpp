#include "Reading.h"

#include "DriverView.h"
#include "Index.h"
#include "Records.h"
#include "Table.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <thread>

namespace gis::shapefile
{

namespace
{

/**
 * Joins the helper threads of a read however the read ends. Nothing a task
 * throws (running out of memory, say) leaves its thread: the task's result
 * stays as it was before the task, empty, and what it would have read is
 * counted as damage.
 */
struct ThreadJoiner
{
    std::vector<std::thread> threads;

    //! Runs \a task on a new thread, or here when no thread is to be had.
    template <typename Task> void start( Task task )
    {
        auto guarded = [task]() mutable {
            try
            {
                task();
            }
            catch ( ... )
            {
            }
        };
        try
        {
            threads.emplace_back( guarded );
        }
        catch ( ... )
        {
            guarded();
        }
    }

    ~ThreadJoiner()
    {
        for ( std::thread &t : threads )
        {
            if ( t.joinable() )
                t.join();
        }
    }
};

//! Kind of shape of the driver's geometry type \a type: 1 points, 3 lines, 5 polygons, 0 none.
int shapeKindOf( OGRwkbGeometryType type )
{
    switch ( wkbFlatten( type ) )
    {
        case wkbPoint:
        case wkbMultiPoint:
            return 1;
        case wkbLineString:
        case wkbMultiLineString:
            return 3;
        case wkbPolygon:
        case wkbMultiPolygon:
            return 5;
        default:
            return 0;
    }
}

//! The part of a name read from UTF-8 before its first byte that is not valid UTF-8.
QString readablePart( const QString &name )
{
    return name.left( name.indexOf( QChar::ReplacementCharacter ) );
}

//! Why the driver could not open the file set \a files.
ReadDamage whyNotOpened( const FileSet &files, ReadDamage damage )
{
    const auto why = [&damage]( DamageKind kind, const QString &part ) {
        damage.unopened = kind;
        damage.part = part;
        return damage;
    };
    if ( readDenied( files.shp ) )
        return why( DamageKind::NotPermitted, files.shpName() );
    if ( !looksLikeShapefile( files.shp ) )
        return why( DamageKind::CannotOpen, files.shpName() );
    if ( files.shx.isEmpty() )
        return why( DamageKind::MissingIndex, files.shxName() );
    if ( readDenied( files.shx ) )
        return why( DamageKind::NotPermitted, files.shxName() );
    const IndexHeader header = readIndexHeader( files );
    if ( header.entriesClaimed > header.entriesInFile )
        return why( DamageKind::DamagedIndex, files.shxName() );
    return why( DamageKind::CannotOpen, files.shpName() );
}

/**
 * One reading of a file set through one index: the .shx, or one rebuilt
 * by walking the .shp. Each step reads what the ones before it found.
 */
class Reader
{
  public:
    Reader( const FileSet &files, const QByteArray &index, ReadDamage damage )
        : mFiles( files ), mIndex( index ), mDamage( std::move( damage ) )
    {
    }

    Content read()
    {
        prepare();
        DriverReading driver( mView ? mView->path() : mFiles.shp, mEncoding );
        if ( !driver.opened() )
        {
            Content refused;
            refused.damage = whyNotOpened( mFiles, mDamage );
            return refused;
        }
        describeFields( driver );
        readInParallel( driver );
        mContent.fieldNames = mText->finish( mRawNames, mRead.values );
        mScan = combineRuns( mHeader, mFiles, std::move( mRuns ) );
        takeMultiPatches( driver );
        const OGRwkbGeometryType driverType = driver.geometryType();
        driver.close();
        countRecords( driverType );
        account();
        finish();
        return std::move( mContent );
    }

  private:
    const FileSet &mFiles;
    const QByteArray mIndex;
    ReadDamage mDamage;
    Content mContent;

    TableLayout mTable;
    IndexHeader mHeader;
    DeclaredEncoding mEncoding;
    std::optional<DriverView> mView;
    qint64 mShpSize = 0;
    qint64 mRecordsThatFit = 0;
    qint64 mIndexEntries = 0;  //!< the entries the index holds
    qint64 mDriverEntries = 0; //!< those the driver holds (fewer when the index was cut short for it)
    qint64 mEntries = 0;       //!< those that can lead to a record
    bool mHasTable = false;
    std::vector<char> mFieldUnread; //!< per field: its description leaves no room for a value

    std::vector<RecordRun> mRuns;
    std::vector<char> mRunFailed;
    qint64 mStep = 0;
    RecordScan mScan;
    TableScan mTableScan;
    DriverValues mRead;
    std::optional<TableText> mText;
    std::vector<QByteArray> mRawNames;
    qint64 mRecords = 0;

    /**
     * Reads the headers. Entries beyond those whose records fit in the
     * .shp lead to no shape, and rows of NUL bytes hold no value: an index
     * that holds more entries than either can use is handed to the driver
     * cut short, as is one beside a .prj that is not to be read.
     */
    void prepare()
    {
        mTable = readTableLayout( mFiles.dbf );
        mHeader = readIndexHeader( mFiles, mIndex );
        mShpSize = QFileInfo( mFiles.shp ).size();
        mRecordsThatFit = std::max<qint64>( 0, ( mShpSize - kHeaderSize ) / 12 ) + 1;
        mIndexEntries = mHeader.entries();
        const qint64 ofUse = mIndexEntries > mRecordsThatFit ? std::max( mRecordsThatFit, rowsWithData( mTable ) ) : mIndexEntries;
        if ( !mIndex.isEmpty() )
            mView.emplace( mFiles, mIndex );
        else if ( mIndexEntries > ofUse || mFiles.prjOutside )
            mView.emplace( mFiles, ofUse );
        mEncoding = declaredEncoding( mFiles.cpg, mTable.codePage );
        if ( mEncoding.wide )
            mDamage.encodingNotApplied = mEncoding.cpg;
    }

    void describeFields( const DriverReading &driver )
    {
        mContent.fields = driver.fields();
        for ( size_t i = 0; i < mContent.fields.size(); ++i )
        {
            const OGRFieldType type = mContent.fields[i].type;
            mRawNames.push_back( mContent.fields[i].name );
            mFieldUnread.push_back( i < mTable.fields.size() && !mTable.fields[i].readable() );
            if ( i < mTable.fields.size() )
                mTable.fields[i].integer = type == OFTInteger || type == OFTInteger64;
        }
        bool crsUnreadable = false;
        mContent.crs = driver.coordinateSystem( mFiles, crsUnreadable );
        if ( crsUnreadable )
            mDamage.set( DamageKind::CrsUnreadable );
        // Whether or not a view kept it from the driver, a .prj out of the folder is not used.
        if ( mFiles.prjOutside )
        {
            mContent.crs.reset();
            mDamage.set( DamageKind::CrsLinkOutside );
        }
        mHasTable = mTable.present() && !mContent.fields.empty();
        mDriverEntries = driver.entries();
        if ( !mView )
            mIndexEntries = mDriverEntries;
        mEntries = std::max<qint64>( 0, std::min( { mDriverEntries, mHeader.entriesInFile,
                                                    std::max( mTable.rowsAvailable(), mRecordsThatFit ) } ) );
        mText.emplace( mEncoding.declared );
    }

    /**
     * Readers, as many as the size of the .shp is worth, each over its own
     * run of entries, and a check of the table, while the driver reads the
     * values in this thread: its handle is the only one that holds the
     * index. The table is checked as far as the index reaches: rows beyond
     * it are records without a shape, counted as lost without being read.
     */
    void readInParallel( DriverReading &driver )
    {
        constexpr qint64 kShpBytesPerReader = 2 << 20;
        const qint64 hardware = std::max( 1u, std::thread::hardware_concurrency() );
        const qint64 readers = std::clamp<qint64>( mShpSize / kShpBytesPerReader, 1, std::min<qint64>( hardware, 8 ) );
        mStep = ( mEntries + readers - 1 ) / readers;
        mRuns.resize( static_cast<size_t>( readers ) );
        mRunFailed.assign( static_cast<size_t>( readers ), false );
        const qint64 rowsToCheck = mHasTable ? std::min( mTable.rowsAvailable(), mDriverEntries ) : 0;
        ThreadJoiner helpers;
        for ( qint64 r = 0; r < readers; ++r )
        {
            // A run that fails stays empty: its records count as shapes that could not be read.
            helpers.start( [this, r] {
                mRunFailed[static_cast<size_t>( r )] = true;
                QuietGdal quiet; // OGR's ring organisation may warn
                const qint64 first = std::min( mEntries, r * mStep );
                mRuns[static_cast<size_t>( r )] = readRecords( mFiles, mHeader, first, std::min( mEntries, first + mStep ), mIndex );
                mRunFailed[static_cast<size_t>( r )] = false;
            } );
        }
        // A check that fails leaves every row unchecked: their values count as unreadable.
        helpers.start( [this, rowsToCheck] { mTableScan = scanTable( mTable, rowsToCheck ); } );
        // The driver stops at the end of the table; without one nothing beyond the entries read can be a record.
        std::vector<char> checkText( mFieldUnread.size() );
        std::transform( mFieldUnread.begin(), mFieldUnread.end(), checkText.begin(), []( char unread ) { return !unread; } );
        mRead = driver.readValues( mHasTable ? mDriverEntries : mEntries, *mText, checkText );
    }

    //! The shapes of multipatch records are the driver's: their faces as polygons.
    void takeMultiPatches( DriverReading &driver )
    {
        if ( !mScan.multiPatches )
            return;
        for ( RecordRun &run : mScan.runs )
        {
            for ( size_t i = 0; i < run.types.size(); ++i )
            {
                if ( run.types[i] == kMultiPatch && run.leftOut[i] == DamageKind::None )
                    run.shapes[i] = driver.shapeOf( run.first + static_cast<qint64>( i ) );
            }
        }
    }

    //! The records of the file set, its kind of shape, and the parts that contradict the rest.
    void countRecords( OGRwkbGeometryType driverType )
    {
        qint64 readEnd = mScan.readableEnd; // the entries of a run that failed are records all the same
        for ( size_t r = 0; r < mRunFailed.size(); ++r )
        {
            if ( mRunFailed[r] )
                readEnd = std::max( readEnd, std::min( mEntries, static_cast<qint64>( r + 1 ) * mStep ) );
        }
        mRecords = mHasTable ? std::max( { readEnd, mTable.rowsAvailable(), std::min( mTable.rowsClaimed, mIndexEntries ) } ) : readEnd;
        mDamage.records = mRecords;
        if ( !mHasTable && ( !mTable.holdsTable() || !mTable.fields.empty() ) )
            mDamage.set( DamageKind::TableUnread );
        mDamage.damagedParts = mScan.damagedParts;
        if ( mTable.headerRead && !( mTable.aligned && mTable.sizeFits ) )
            mDamage.damagedParts << QFileInfo( mTable.path ).fileName();
        if ( ( mHeader.entriesClaimed != mHeader.entriesInFile || mIndexEntries > mRecords )
             && !mDamage.damagedParts.contains( mFiles.shxName() ) )
            mDamage.damagedParts << mFiles.shxName();
        mContent.shapeKind = mScan.fileType != 0 ? shapeKindOfType( mScan.fileType ) : shapeKindOf( driverType );
    }

    /**
     * The records kept, each with its shape and values as read unless
     * there is evidence against them, which is noted. Without a table the
     * records end with the last readable entry. A record of which neither
     * the shape nor a value of its row can be read is lost, not kept empty.
     */
    void account()
    {
        const size_t fieldCount = mContent.fields.size();
        std::vector<qint64> kept;
        size_t loaded = 0;
        for ( size_t k = 0; k < mRead.fids.size() && mRead.fids[k] < mRecords; ++k )
        {
            const qint64 fid = mRead.fids[k];
            if ( !mScan.readable( fid ) && mTableScan.isRowUnreadable( fid, mTable.fields.size() ) )
                continue;
            if ( loaded != k )
            {
                const auto valuesOf = [this, fieldCount]( size_t record ) {
                    return mRead.values.begin() + static_cast<std::ptrdiff_t>( record * fieldCount );
                };
                mRead.failed[loaded] = mRead.failed[k];
                std::move( valuesOf( k ), valuesOf( k + 1 ), valuesOf( loaded ) );
            }
            kept.push_back( fid );
            accountShape( fid );
            accountValues( fid, loaded++ );
        }
        mRead.values.resize( loaded * fieldCount );
        mContent.values = std::move( mRead.values );
        accountFields();
        accountLostRecords( kept );
        mScan.runs.clear();
    }

    //! The shape of record \a fid: as read, unless it could not be read or there is evidence against it.
    void accountShape( qint64 fid )
    {
        if ( !mScan.readable( fid ) )
        {
            // A record the index does not lead to soundly may hold another record's shape or none.
            mContent.shapes.emplace_back();
            mDamage.leaveOut( DamageKind::ShapesUnread, fid );
            return;
        }
        mContent.shapes.push_back( mScan.takeShape( fid ) );
        const DamageKind kind = mScan.leftOut( fid );
        if ( kind != DamageKind::None )
            mDamage.leaveOut( kind, fid );
    }

    /**
     * Values that cannot be read as their field's type are null rather
     * than whatever the driver made of them; so are those of rows the check
     * did not reach, and of fields whose description leaves no room.
     */
    void accountValues( qint64 fid, size_t record )
    {
        const size_t fieldCount = mContent.fields.size();
        const size_t checkedFields = std::min( fieldCount, mTable.fields.size() );
        const bool unchecked = fid >= mTableScan.rowsChecked;
        if ( mRead.failed[record] )
            mDamage.leaveOut( DamageKind::AttributesUnread, fid );
        for ( size_t i = 0; i < fieldCount; ++i )
        {
            if ( !unchecked && ( i >= checkedFields || !mTableScan.isUnreadable( fid, i, mTable.fields.size() ) ) )
                continue;
            mRead.values[record * fieldCount + i] = QVariant();
            mDamage.leaveOut( mFieldUnread[i] ? DamageKind::FieldUnread : DamageKind::AttributesUnread, fid, 1, static_cast<int>( i ) );
        }
    }

    void accountFields()
    {
        std::vector<qint64> losses( mFieldUnread.size() );
        for ( const ReadDamage::LeftOut &out : mDamage.leftOut )
        {
            if ( out.kind == DamageKind::FieldUnread )
                ++losses[static_cast<size_t>( out.field )];
        }
        for ( size_t i = 0; i < mFieldUnread.size(); ++i )
        {
            if ( mFieldUnread[i] )
                mDamage.fieldsUnread.push_back(
                    { static_cast<int>( i ), readablePart( mContent.fieldNames.at( static_cast<qsizetype>( i ) ) ), losses[i] } );
        }
    }

    //! The records between those kept (\a kept, ascending) that are neither kept nor deleted: lost.
    void accountLostRecords( const std::vector<qint64> &kept )
    {
        std::vector<qint64> present;
        for ( qint64 row : mTableScan.deletedRows )
        {
            if ( row < mRecords && !std::binary_search( kept.begin(), kept.end(), row ) )
            {
                mDamage.leaveOut( DamageKind::RecordsDeleted, row );
                present.push_back( row );
            }
        }
        std::vector<qint64> all;
        std::merge( kept.begin(), kept.end(), present.begin(), present.end(), std::back_inserter( all ) );
        qint64 next = 0;
        for ( qint64 source : all )
        {
            mDamage.leaveOut( DamageKind::RecordsLost, next, source - next );
            next = source + 1;
        }
        mDamage.leaveOut( DamageKind::RecordsLost, next, mRecords - next );
    }

    //! The extent of the shapes; degrees by the .prj must hold them, give or take rounding.
    void finish()
    {
        for ( const Geometry &shape : mContent.shapes )
        {
            if ( const std::optional<Rect> e = shape.envelope() )
                mContent.extent = mContent.extent ? mContent.extent->united( *e ) : *e;
        }
        constexpr double kRounding = 1e-9;
        if ( mContent.crs && mContent.crs->unitName == QLatin1String( "degree" ) && mContent.extent )
        {
            const Rect &e = *mContent.extent;
            if ( e.left < -180 - kRounding || e.right > 180 + kRounding || e.bottom < -90 - kRounding || e.top > 90 + kRounding )
                mDamage.set( DamageKind::GeographicOutOfRange );
        }
        mContent.damage = std::move( mDamage );
    }
};

qint64 lossOf( const ReadDamage &d )
{
    return d.count( DamageKind::RecordsLost ) + d.count( DamageKind::ShapesUnread );
}

//! The records of which a shape was read.
qint64 shapesRead( const ReadDamage &d )
{
    return d.records - d.count( DamageKind::RecordsDeleted ) - lossOf( d );
}

} // namespace

Content read( const QString &path )
{
    ReadDamage damage;
    const FileSet files = admit( path, damage );
    if ( damage.unopened != DamageKind::None )
        return Content { .damage = damage };
    Content throughIndex = Reader( files, {}, damage ).read();
    // An index the driver refuses, or whose entries leave records unread,
    // need not cost them: when the .shp can be walked record by record,
    // they are read in its order. A missing index, or one that may not be
    // read, is reported as it is.
    const DamageKind refused = throughIndex.damage.unopened;
    const bool indexRefused = refused == DamageKind::DamagedIndex || refused == DamageKind::CannotOpen;
    if ( files.shx.isEmpty() || !( indexRefused || ( refused == DamageKind::None && lossOf( throughIndex.damage ) > 0 ) ) )
        return throughIndex;
    const QByteArray index = walkRecords( files.shp );
    const qint64 walked = index.isEmpty() ? 0 : readIndexHeader( files, index ).entriesInFile;
    // Read again only when the walk finds records the index did not lead to.
    if ( walked == 0 || !( indexRefused || shapesRead( throughIndex.damage ) < walked ) )
        return throughIndex;
    Content walkedThrough = Reader( files, index, damage ).read();
    if ( walkedThrough.damage.unopened != DamageKind::None
         || ( !indexRefused && lossOf( walkedThrough.damage ) >= lossOf( throughIndex.damage ) ) )
        return throughIndex;
    ReadDamage &rebuilt = walkedThrough.damage;
    rebuilt.set( DamageKind::IndexRebuilt );
    rebuilt.part = files.shxName();
    rebuilt.damagedParts.removeAll( rebuilt.part );
    return walkedThrough;
}

} // namespace gis::shapefile
