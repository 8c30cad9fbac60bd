#pragma once

#include <QString>

#include <algorithm>
#include <vector>

/**
 * Checks of a shapefile's table (.dbf) that the driver does not make: how
 * the table is laid out, and whether each value can be read as its field's
 * type. The driver reads a value up to its first NUL and a field name up
 * to its first NUL, as writers rely on; only a value that cannot be read
 * as its type is evidence of damage.
 */
namespace gis::shapefile
{

//! The layout of a .dbf as its header describes it.
struct TableLayout
{
    struct Field
    {
        char type = 'C';
        int offset = 0; //!< from the start of the row, the deletion flag being byte 0
        int width = 0;
        bool integer = false; //!< read as a whole number (the driver's choice for a number field)

        //! Whether the description leaves room for a value (a type the driver does not know is read as text).
        bool readable() const { return width > 0; }
    };

    QString path;              //!< empty when the file set has no table
    bool headerRead = false;   //!< the file could be read and begins with a whole file header
    int codePage = 0;          //!< the code-page byte of the header
    qint64 rowsClaimed = 0;    //!< rows the header claims
    qint64 rowsInFile = 0;     //!< whole rows the file holds
    qint64 headerLength = 0;
    qint64 rowLength = 0;
    std::vector<Field> fields;
    bool terminated = false;   //!< the field descriptions end with their terminator
    bool aligned = false;      //!< the descriptions end where the header says, and their widths fill a row exactly
    bool sizeFits = false;     //!< the rows the header claims fill the file, up to an end-of-file mark

    bool present() const { return !path.isEmpty(); }
    //! Whether the file holds a table, of no fields or more: a whole header that ends its descriptions.
    bool holdsTable() const { return headerRead && terminated && rowLength >= 1; }
    //! Rows that can be read: claimed and there.
    qint64 rowsAvailable() const { return std::min( rowsClaimed, rowsInFile ); }
};

//! Reads the header of the .dbf at \a dbfPath (none: an empty layout).
TableLayout readTableLayout( const QString &dbfPath );

/**
 * The rows of the table of \a layout up to the last one that holds a byte
 * other than NUL: the rows after it hold no value that can be read. Reads
 * the table from its end.
 */
qint64 rowsWithData( const TableLayout &layout );

/**
 * What the rows of a table hold that cannot be read as their field's type.
 * Its memory follows the rows checked, a bit per value.
 */
struct TableScan
{
    qint64 rowsChecked = 0;          //!< rows checked, from the first on
    std::vector<bool> unreadable;    //!< per row checked and field (row * fields + field): the value cannot be read
    std::vector<bool> empty;         //!< per row checked: every byte of its values is NUL
    std::vector<qint64> deletedRows; //!< rows marked as deleted, ascending

    bool isUnreadable( qint64 row, size_t field, size_t fieldCount ) const
    {
        return unreadable[static_cast<size_t>( row ) * fieldCount + field];
    }
    //! Whether row \a row was checked and holds no value that can be read, or nothing at all.
    bool isRowUnreadable( qint64 row, size_t fieldCount ) const;
};

/**
 * Checks the first \a rows rows of the table of \a layout. A value cannot
 * be read when its bytes are not a value of its field's type (letters in a
 * number, month 13, a NUL followed by bytes other than NULs and blanks),
 * or when its field's description leaves no room for it. In a table whose
 * field widths do not fill its rows, the values are read from the wrong
 * bytes: a blank one cannot be told from one misread, so it cannot be read
 * either.
 */
TableScan scanTable( const TableLayout &layout, qint64 rows );

} // namespace gis::shapefile
