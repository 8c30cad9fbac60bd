#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <vector>

namespace gis
{

/**
 * The kinds of damage that reading a shapefile can find and the damage
 * message tells, in the order it tells them. Every kind has one row in
 * kDamageKinds, which gives its sentence and what it costs the user: the
 * loader counts by kind, the message words by kind, and whoever sums what
 * a layer lost sums over the rows.
 */
enum class DamageKind : signed char
{
    None = -1, //!< no damage; not a row of kDamageKinds

    // The layer was not loaded; at most one of these, and nothing else is told.
    NotRegularFile, //!< part names a FIFO, device, directory or dangling link
    LinkOutside,    //!< part is a link to a file outside the folder
    NotPermitted,   //!< the .shp or its .shx may not be read by this user
    MissingIndex,   //!< there is no .shx beside the .shp
    DamagedIndex,   //!< the .shx does not hold the entries its header claims, and the .shp cannot be walked
    CannotOpen,     //!< not a shapefile (or a virtual file path), or unreadable

    // The layer was loaded.
    IndexRebuilt,       //!< the index is damaged: the records were read in the order of the .shp instead
    RecordsLost,        //!< records of which neither shape nor attributes could be read
    RecordsDeleted,     //!< records the table marks as deleted, left out
    ShapesUnread,       //!< records kept without their shape, which could not be read
    ShapesUndrawable,   //!< records kept without their shape: a coordinate is NaN, infinite or beyond 1e15
    ShapesTooSmall,     //!< records kept without their shape: every part too small for its kind
    ShapesPartTooSmall, //!< records kept with their shape, but for one or more of its parts, too small for its kind
    ShapesOutsideBox,   //!< records kept without their shape: a vertex lies far outside its box
    AttributesUnread,   //!< records kept with one or more values that cannot be read as their field's type, now null
    FieldUnread,        //!< a field whose description cannot be read: its values are null
    EncodingNotApplied, //!< the .cpg names an encoding of two or four bytes a character; the text was read without it
    TableUnread,        //!< the .dbf is missing or cannot be read: the records have no attributes
    PartDamaged,        //!< a part whose structure contradicts the rest of the file set, told beside what was lost
    CrsUnreadable,      //!< a .prj is there but cannot be read, is empty or names no coordinate system
    CrsLinkOutside,     //!< the .prj is a link to a file outside the folder and was not opened
    GeographicOutOfRange, //!< degrees by the .prj, yet the shapes reach beyond 180 / 90
};

//! How a kind of damage is measured in ReadDamage.
enum class DamageMeasure
{
    Unopened, //!< ReadDamage::unopened is the kind, ReadDamage::part the part concerned
    Flag,     //!< counted 1 when found
    Records,  //!< counted in records, told as "N of M"
    Fields,   //!< listed in ReadDamage::fieldsUnread
    Encoding, //!< ReadDamage::encodingNotApplied names it
    Parts,    //!< listed in ReadDamage::damagedParts
};

//! What a kind of damage costs the user.
enum class DamageCost
{
    Nothing,     //!< the layer is whole; the line tells how it was read or why what it lacks is lacking
    Layer,       //!< the whole layer
    Records,     //!< whole records
    Shapes,      //!< the shapes of records kept
    Parts,       //!< parts of shapes kept
    Values,      //!< values of records kept, in fields not listed as unread
    FieldValues, //!< the values of fields listed as unread
    Crs,         //!< the coordinate system
};

/**
 * A row of kDamageKinds. The sentence holds placeholders that the damage
 * message fills in: %n "N of M" records, %file the layer's file name, %part
 * the part's file name or "it" for the file itself, %index "its index file"
 * and the part's name or "it", %field the field's name or number, %values
 * "N of M" values, %encoding the encoding named.
 */
struct DamageKindRow
{
    DamageKind kind;
    const char *name; //!< how tests and the guide's checks call it
    DamageMeasure measure;
    DamageCost cost;
    const char *sentence;
};

inline constexpr DamageKindRow kDamageKinds[] = {
    { DamageKind::NotRegularFile, "not a regular file", DamageMeasure::Unopened, DamageCost::Layer,
      "%part is not a regular file; the layer was not loaded" },
    { DamageKind::LinkOutside, "link outside", DamageMeasure::Unopened, DamageCost::Layer,
      "%part is a link to a file outside the folder; the layer was not loaded" },
    { DamageKind::NotPermitted, "not permitted", DamageMeasure::Unopened, DamageCost::Layer,
      "%index cannot be read (permission denied); the layer was not loaded" },
    { DamageKind::MissingIndex, "missing index", DamageMeasure::Unopened, DamageCost::Layer,
      "its index file %part is missing; the layer was not loaded" },
    { DamageKind::DamagedIndex, "damaged index", DamageMeasure::Unopened, DamageCost::Layer,
      "its index file %part is damaged; the layer was not loaded" },
    { DamageKind::CannotOpen, "cannot open", DamageMeasure::Unopened, DamageCost::Layer,
      "it is not a shapefile that can be read; the layer was not loaded" },
    { DamageKind::IndexRebuilt, "index rebuilt from the records", DamageMeasure::Flag, DamageCost::Nothing,
      "its index file %part is damaged; the records were read from %file in order" },
    { DamageKind::RecordsLost, "records lost", DamageMeasure::Records, DamageCost::Records, "%n records could not be read" },
    { DamageKind::RecordsDeleted, "records deleted", DamageMeasure::Records, DamageCost::Records,
      "%n records are marked as deleted and were left out" },
    { DamageKind::ShapesUnread, "shapes unread", DamageMeasure::Records, DamageCost::Shapes, "%n shapes could not be read" },
    { DamageKind::ShapesUndrawable, "shapes undrawable", DamageMeasure::Records, DamageCost::Shapes,
      "%n shapes have coordinates that cannot be drawn and were left out" },
    { DamageKind::ShapesTooSmall, "shapes too small", DamageMeasure::Records, DamageCost::Shapes,
      "%n shapes are too small to draw (a line of fewer than two points or a ring of fewer than three corners) and were "
      "left out" },
    { DamageKind::ShapesPartTooSmall, "shapes with a part too small", DamageMeasure::Records, DamageCost::Parts,
      "%n shapes had a part too small to draw, which was left out" },
    { DamageKind::ShapesOutsideBox, "shapes outside their box", DamageMeasure::Records, DamageCost::Shapes,
      "%n shapes lie outside the bounding box their file gives for them and were left out" },
    { DamageKind::AttributesUnread, "attributes unread", DamageMeasure::Records, DamageCost::Values,
      "the attributes of %n records could not be read" },
    { DamageKind::FieldUnread, "field description damaged", DamageMeasure::Fields, DamageCost::FieldValues,
      "the description of its field %field is damaged: %values values could not be read" },
    { DamageKind::EncodingNotApplied, "encoding not applied", DamageMeasure::Encoding, DamageCost::Nothing,
      "its .cpg names %encoding, an encoding a dBASE table cannot hold; the text was read without it" },
    { DamageKind::TableUnread, "table unread", DamageMeasure::Flag, DamageCost::Values,
      "its attribute table (.dbf) is missing or cannot be read" },
    { DamageKind::PartDamaged, "part damaged", DamageMeasure::Parts, DamageCost::Nothing, "%part is damaged" },
    { DamageKind::CrsUnreadable, "coordinate system unread", DamageMeasure::Flag, DamageCost::Crs,
      "its coordinate system (.prj) could not be read" },
    { DamageKind::CrsLinkOutside, "coordinate system a link outside", DamageMeasure::Flag, DamageCost::Crs,
      "its coordinate system (.prj) is a link to a file outside the folder and was not read" },
    { DamageKind::GeographicOutOfRange, "degrees out of range", DamageMeasure::Flag, DamageCost::Nothing,
      "its .prj gives degrees, but its coordinates lie outside 180 degrees of longitude or 90 degrees of latitude; the "
      "scale and distances are wrong" },
};

inline constexpr std::size_t kDamageKindCount = std::size( kDamageKinds );

//! The row of \a kind.
constexpr const DamageKindRow &damageKindRow( DamageKind kind )
{
    return kDamageKinds[static_cast<std::size_t>( kind )];
}

static_assert( [] {
    for ( std::size_t i = 0; i < kDamageKindCount; ++i )
    {
        if ( static_cast<std::size_t>( kDamageKinds[i].kind ) != i )
            return false;
    }
    return true;
}(), "kDamageKinds lists every kind once, in the order of DamageKind" );

/**
 * What reading a shapefile could not bring in, counted so that the caller
 * can tell the user. A file set read whole leaves everything zero, empty or
 * none (isDamaged() is false).
 *
 * The records of a file set are those that its index (.shx) or its table
 * (.dbf) holds, whichever holds more; table rows beyond the index are not
 * read, and count as lost, as do records of which neither the shape nor a
 * value can be read. Every record that was read keeps its shape and its
 * attributes together; what could not be read of it is null.
 *
 * What a file set gives is read as the shapefile driver reads it; only
 * evidence that what the driver reads is garbage leaves something out, and
 * leftOut lists each such record or value with its kind.
 */
struct ReadDamage
{
    DamageKind unopened = DamageKind::None; //!< why the file set was not read at all (a kind measured Unopened), or None
    QString part = {}; //!< file name of the part concerned, for the kinds measured Unopened and IndexRebuilt
    qint64 records = 0; //!< records of the file set (see above)

    //! A field whose description in the .dbf cannot be read: its values are null.
    struct FieldUnread
    {
        int index = 0; //!< the field's place in the table, from 0
        QString name;
        qint64 valuesLost = 0; //!< of the records kept, those whose value of the field was lost
    };
    std::vector<FieldUnread> fieldsUnread = {};
    QString encodingNotApplied = {}; //!< the encoding the .cpg names that was not applied
    QStringList damagedParts = {};   //!< file names of parts whose structure contradicts the rest of the file set

    /**
     * Records or values left out: records [source, source + count) as the
     * driver numbers them (the order of the index that was read), of a kind
     * measured in records; \a field is the field of a value left out, or -1.
     */
    struct LeftOut
    {
        qint64 source = 0;
        qint64 count = 1;
        DamageKind kind = DamageKind::None;
        int field = -1;
    };
    std::vector<LeftOut> leftOut = {};

    //! How many of \a kind were found: records for kinds measured in records, 1 or 0 for flags.
    qint64 count( DamageKind kind ) const { return mCounts[static_cast<std::size_t>( kind )]; }
    //! Counts \a n more of \a kind.
    void add( DamageKind kind, qint64 n = 1 ) { mCounts[static_cast<std::size_t>( kind )] += n; }
    //! Counts \a kind once.
    void set( DamageKind kind ) { mCounts[static_cast<std::size_t>( kind )] = 1; }

    /**
     * Notes that records [\a source, \a source + \a n) of \a kind were left
     * out, or their value of \a field. A record is counted once per kind
     * however many of its values are left out, when its values are noted
     * one after another.
     */
    void leaveOut( DamageKind kind, qint64 source, qint64 n = 1, int field = -1 );

    //! True when something is told: the layer was not loaded, or something of it was lost or read otherwise.
    bool isDamaged() const;

  private:
    std::array<qint64, kDamageKindCount> mCounts {};
};

inline void ReadDamage::leaveOut( DamageKind kind, qint64 source, qint64 n, int field )
{
    if ( n <= 0 )
        return;
    // The notes of one record follow one another.
    bool noted = false;
    for ( auto it = leftOut.rbegin(); n == 1 && it != leftOut.rend() && it->source == source && it->count == 1; ++it )
        noted = noted || it->kind == kind;
    leftOut.push_back( { source, n, kind, field } );
    if ( !noted )
        add( kind, n );
}

inline bool ReadDamage::isDamaged() const
{
    if ( unopened != DamageKind::None || !fieldsUnread.empty() || !encodingNotApplied.isEmpty() )
        return true;
    for ( const DamageKindRow &row : kDamageKinds )
    {
        if ( ( row.measure == DamageMeasure::Flag || row.measure == DamageMeasure::Records ) && count( row.kind ) > 0 )
            return true;
    }
    // A damaged part that cost nothing is not told on its own.
    return false;
}

//! Largest coordinate value a shape may have and still be drawn and measured.
constexpr double kCoordinateLimit = 1e15;

} // namespace gis
