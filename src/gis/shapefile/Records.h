#pragma once

#include "Index.h"
#include "ReadDamage.h"

#include "gis/Geometry.h"

#include <cstdint>
#include <vector>

/**
 * Reading the shapes of a .shp through an index as the shapefile driver
 * reads them: an entry's offset and length lead to the record, whose type
 * and counts say what it holds. Runs of entries can be read by several
 * threads at once; combineRuns() then settles what needs every record: the
 * file's kind of shape, whether its header box can be trusted, and which
 * of two entries that lead to the same bytes is wrong.
 *
 * What the driver reads is kept unless there is evidence that it is
 * garbage: a coordinate that cannot be drawn, a vertex far beyond its box
 * (Boxes.h), a part too small for its kind (dropped alone), bytes beyond
 * what the record's counts need that are not Z or M blocks, part starts
 * that leave points out, or a shape of another kind than the file's.
 * A record number or a record length that disagrees with the index is
 * not held against a record, as the driver does not look at them; a
 * number only tells which of two entries that lead to one record owns it.
 */
namespace gis::shapefile
{

constexpr std::uint8_t kUnreadable = 0xFF;
constexpr int kMultiPatch = 31;

//! What a run of index entries [first, first + types.size()) leads to.
struct RecordRun
{
    qint64 first = 0;
    std::vector<std::uint8_t> types; //!< per entry: the record's shape type (0 null), or kUnreadable
    std::vector<Geometry> shapes;    //!< per entry: GEOS shape of a readable record (null for multipatches: the driver's)
    std::vector<DamageKind> leftOut; //!< per entry: the kind of evidence against a readable record's shape, or None
    std::vector<qint64> starts;      //!< per entry: where its record starts in the .shp
    std::vector<qint64> ends;        //!< per entry: where its record ends, as far as its counts need
    std::vector<bool> numbered;      //!< per entry: its record carries the entry's number
    qint64 unboxed = 0;                //!< shapes without a usable box of their own (points among them)
    std::vector<qint64> farFromHeader; //!< those of them far beyond the header box: left out only if it is sound
    bool headerContradicted = false;   //!< a shape true to its own box lies far beyond the header box
};

/**
 * Reads the entries [first, end) of \a index (the .shx of \a files when
 * empty) and the records they lead to, as GEOS shapes of the calling
 * thread's context, made valid.
 */
RecordRun readRecords( const FileSet &files, const IndexHeader &header, qint64 first, qint64 end, const QByteArray &index = {} );

//! The runs of a whole index taken together.
struct RecordScan
{
    std::vector<RecordRun> runs;
    int fileType = 0;         //!< the header's type unless no readable record is of its kind
    qint64 readableEnd = 0;   //!< one past the last readable entry
    qint64 overlapping = 0;   //!< entries left unread because they lead to another entry's record
    bool multiPatches = false; //!< some readable record is a multipatch, whose shape the driver gives
    QStringList damagedParts; //!< .shp / .shx whose header contradicts the records

    std::uint8_t type( qint64 entry ) const;
    bool readable( qint64 entry ) const { return type( entry ) != kUnreadable; }
    //! Takes the shape of \a entry out of its run.
    Geometry takeShape( qint64 entry );
    DamageKind leftOut( qint64 entry ) const;
};

/**
 * Settles, from \a header and the records of \a runs (consecutive, from
 * entry 0): the file's shape type, marking records of another kind
 * unreadable; the entries that lead into the record of another entry,
 * unreadable unless each is the one entry of its record that carries the
 * record's number; and whether the header box can be trusted. It cannot
 * when a shape true to its own usable box lies far beyond it, or at least
 * two and a tenth of the shapes without a usable box do; a sound one
 * leaves out the shapes without a usable box that lie far beyond it.
 */
RecordScan combineRuns( const IndexHeader &header, const FileSet &files, std::vector<RecordRun> runs );

//! Kind of the shapes of a shape type (0 for none): 1 point, 3 line, 5 polygon; a multipatch is polygons.
int shapeKindOfType( int type );

} // namespace gis::shapefile
