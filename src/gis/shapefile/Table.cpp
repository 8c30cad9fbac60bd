/*
 * Reads a .dbf's header into a layout, finds how many rows hold any byte other than NUL by reading
 * back from the end in blocks, and checks each value of the first rows against its field's type.
 * readTableLayout comes first: rowsWithData and scanTable rely on its path, header length, row
 * length and fields, and read nothing when the path is empty or the row length is zero. The cell
 * readers below judge a value from its own bytes only, and scanTable turns their answers into one
 * flag per value and one per row.
 */
#include "Table.h"

#include "Bytes.h"

#include <QDate>
#include <QFile>

#include <cstring>

namespace gis::shapefile
{

namespace
{

// One mebibyte is read at a time; scanTable reads at least one whole row per block, even when a
// row is longer than this.
constexpr qint64 kBlock = 1 << 20;

//! Narrows [b, e) of \a p to its part between leading and trailing blanks.
void trimBlanks( const char *p, int &b, int &e )
{
    while ( b < e && p[b] == ' ' )
        ++b;
    while ( e > b && p[e - 1] == ' ' )
        --e;
}

//! What a value of a table holds.
enum class Cell
{
    Blank, //!< no value
    Value,
    Unreadable, //!< bytes that are no value of the field's type
};

// Scans an optional sign, digits, an optional fraction and an optional exponent, and gives a value
// only when the scan ends at the last non-blank byte. "12.50" in a whole-number field has the
// fraction digit 5, so it cannot be read, while "12.00" can; an exponent always counts as a
// fraction.
Cell numberCell( const char *p, int n, bool integer )
{
    int b = 0;
    int e = n;
    trimBlanks( p, b, e );
    if ( b == e )
        return Cell::Blank;
    if ( std::all_of( p + b, p + e, []( char c ) { return c == '*'; } ) )
        return Cell::Blank; // the format's own mark of no value
    int i = b;
    if ( p[i] == '+' || p[i] == '-' )
        ++i;
    int digits = 0;
    bool fraction = false; // a part a whole number cannot hold
    while ( i < e && p[i] >= '0' && p[i] <= '9' )
        ++i, ++digits;
    if ( i < e && p[i] == '.' )
    {
        ++i;
        for ( ; i < e && p[i] >= '0' && p[i] <= '9'; ++i, ++digits )
            fraction = fraction || p[i] != '0';
    }
    // A lone sign or a lone point has no digit.
    if ( digits == 0 )
        return Cell::Unreadable;
    if ( i < e && ( p[i] == 'e' || p[i] == 'E' ) )
    {
        ++i;
        fraction = true;
        if ( i < e && ( p[i] == '+' || p[i] == '-' ) )
            ++i;
        int exponent = 0;
        while ( i < e && p[i] >= '0' && p[i] <= '9' )
            ++i, ++exponent;
        // "1e" or "1e+" has no exponent digits.
        if ( exponent == 0 )
            return Cell::Unreadable;
    }
    // A whole-number field read from a value with a fraction would lose it.
    return i == e && !( integer && fraction ) ? Cell::Value : Cell::Unreadable;
}

// Reads eight trimmed digits as year, month and day; eight zeros are blank, and a month of 13 or a
// day past its month's end fails QDate::isValid.
Cell dateCell( const char *p, int n )
{
    int b = 0;
    int e = n;
    trimBlanks( p, b, e );
    if ( b == e || ( e - b == 8 && std::memcmp( p + b, "00000000", 8 ) == 0 ) )
        return Cell::Blank;
    if ( e - b != 8 )
        return Cell::Unreadable;
    int digits[8];
    for ( int i = 0; i < 8; ++i )
    {
        if ( p[b + i] < '0' || p[b + i] > '9' )
            return Cell::Unreadable;
        digits[i] = p[b + i] - '0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[4] * 10 + digits[5];
    const int day = digits[6] * 10 + digits[7];
    return QDate::isValid( year, month, day ) ? Cell::Value : Cell::Unreadable;
}

// One of YyNnTtFf is a value and a lone "?" is blank; any other byte, or more than one non-blank
// byte, cannot be read.
Cell logicalCell( const char *p, int n )
{
    int b = 0;
    int e = n;
    trimBlanks( p, b, e );
    if ( b == e || ( e - b == 1 && p[b] == '?' ) )
        return Cell::Blank;
    return e - b == 1 && std::strchr( "YyNnTtFf", p[b] ) != nullptr ? Cell::Value : Cell::Unreadable;
}

/**
 * What a table value of \a field holds, read as its type (as text when the
 * type is one the driver does not know). A NUL ends the value, as C-style
 * writers end numbers and text; a NUL followed by other bytes than NULs and
 * blanks means bytes were lost.
 */
Cell cellOf( const TableLayout::Field &field, const char *value )
{
    const int width = field.width;
    // Only the field's own width is searched, so "12\0  " reads as 12 while "12\0 7" cannot be
    // read.
    const char *nul = static_cast<const char *>( std::memchr( value, '\0', static_cast<size_t>( width ) ) );
    if ( nul && std::any_of( nul, value + width, []( char c ) { return c != '\0' && c != ' '; } ) )
        return Cell::Unreadable;
    const int length = nul ? static_cast<int>( nul - value ) : width;
    switch ( field.type )
    {
        case 'N':
        case 'F':
            return numberCell( value, length, field.integer );
        case 'D':
            return dateCell( value, length );
        case 'L':
            return logicalCell( value, length );
        // Text, and types the driver does not know: any non-blank byte makes a value.
        default:
        {
            int b = 0;
            int e = length;
            trimBlanks( value, b, e );
            return b == e ? Cell::Blank : Cell::Value;
        }
    }
}

} // namespace

bool TableScan::isRowUnreadable( qint64 row, size_t fieldCount ) const
{
    // Rows past the scan are never counted, as nothing is known of them.
    if ( row >= rowsChecked )
        return false;
    // A row of NULs counts even in a table of no fields.
    if ( empty[static_cast<size_t>( row )] )
        return true;
    if ( fieldCount == 0 )
        return false;
    // One readable value keeps the row. A deleted row keeps all its flags false, so it counts only
    // when it is empty.
    for ( size_t f = 0; f < fieldCount; ++f )
    {
        if ( !isUnreadable( row, f, fieldCount ) )
            return false;
    }
    return true;
}

TableLayout readTableLayout( const QString &dbfPath )
{
    TableLayout layout;
    layout.path = dbfPath;
    QFile file( layout.path );
    if ( layout.path.isEmpty() || !file.open( QIODevice::ReadOnly ) )
        return layout;
    // The fixed header is 32 bytes: the row count at byte 4, the header length at 8 and the row
    // length at 10, little-endian, and the code page at 29. A shorter file leaves headerRead false
    // and no fields.
    const QByteArray head = file.read( 32 );
    if ( head.size() < 32 )
        return layout;
    layout.headerRead = true;
    const auto *h = reinterpret_cast<const unsigned char *>( head.constData() );
    layout.rowsClaimed = static_cast<quint32>( littleEndian32( h + 4 ) );
    layout.headerLength = littleEndian16( h + 8 );
    layout.rowLength = littleEndian16( h + 10 );
    layout.codePage = h[29];
    // Only whole rows after the header count: header 97, rows of 20 and a file of 160 bytes give
    // (160 - 97) / 20 = 3.
    if ( layout.rowLength > 0 && file.size() >= layout.headerLength )
        layout.rowsInFile = ( file.size() - layout.headerLength ) / layout.rowLength;

    // The descriptions are 32 bytes each, between the fixed header and the header length; a header
    // length under 32 reads none.
    const QByteArray descriptors = file.read( std::max<qint64>( 0, layout.headerLength - 32 ) );
    const auto *d = reinterpret_cast<const unsigned char *>( descriptors.constData() );
    // Offsets start at 1 because byte 0 of each row is the deletion flag.
    int offset = 1;
    for ( qint64 at = 0; at < descriptors.size(); at += 32 )
    {
        // The terminator is checked before the length test, so it still counts when it opens a
        // short last chunk.
        if ( d[at] == 0x0D )
        {
            layout.terminated = true;
            break;
        }
        // A partial last description without a terminator is dropped, and terminated stays false.
        if ( at + 32 > descriptors.size() )
            break;
        TableLayout::Field field;
        field.type = static_cast<char>( d[at + 11] );
        // The type is byte 11 of a description and the width byte 16; each field starts where the
        // one before it ends.
        field.width = d[at + 16];
        field.offset = offset;
        offset += field.width;
        layout.fields.push_back( field );
    }
    // The rows the header claims fill the file, up to an end-of-file mark.
    const qint64 rowsEnd = layout.headerLength + layout.rowsClaimed * layout.rowLength;
    // Header 97 and 3 claimed rows of 20 give rowsEnd 157: a file of 157 bytes fits, and so does
    // one of 158 whose byte 157 is 0x1A; only in that case is the file read again.
    layout.sizeFits = file.size() == rowsEnd || ( file.size() == rowsEnd + 1 && file.seek( rowsEnd ) && file.read( 1 ) == "\x1a" );
    // The flag byte and the widths must add up to the row length, and every description byte must
    // have been read.
    layout.aligned = layout.terminated && offset == layout.rowLength && descriptors.size() == layout.headerLength - 32;
    return layout;
}

qint64 rowsWithData( const TableLayout &layout )
{
    QFile file( layout.path );
    if ( !layout.present() || layout.rowLength <= 0 || !file.open( QIODevice::ReadOnly ) )
        return 0;
    std::vector<char> block( static_cast<size_t>( kBlock ) );
    // Walks back from the end of the available rows, a block at a time, and stops at the header.
    for ( qint64 end = layout.headerLength + layout.rowsAvailable() * layout.rowLength; end > layout.headerLength; )
    {
        const qint64 start = std::max( layout.headerLength, end - kBlock );
        const char *p = block.data();
        // A failed seek or read gives -1, and a short read gives less. Then every row up to end
        // counts, rounded up to a whole row, since its bytes are unknown.
        qint64 n = file.seek( start ) ? file.read( block.data(), end - start ) : -1;
        // Read in vain: whatever it holds may be data.
        if ( n < end - start )
            return ( end - layout.headerLength + layout.rowLength - 1 ) / layout.rowLength;
        // The block is all NULs when its first byte is NUL and each byte equals the next.
        // Otherwise trailing NULs are trimmed and the row of the last other byte is returned:
        // header 97, rows of 20, last such byte at 140 give (140 - 97) / 20 + 1 = 3.
        if ( p[0] != '\0' || std::memcmp( p, p + 1, static_cast<size_t>( n - 1 ) ) != 0 )
        {
            while ( p[n - 1] == '\0' )
                --n;
            return ( start + n - 1 - layout.headerLength ) / layout.rowLength + 1;
        }
        // An all-NUL block moves the window back; reaching the header gives 0.
        end = start;
    }
    return 0;
}

TableScan scanTable( const TableLayout &layout, qint64 rows )
{
    TableScan scan;
    QFile file( layout.path );
    if ( !layout.present() || layout.rowLength <= 0 || !file.open( QIODevice::ReadOnly ) || !file.seek( layout.headerLength ) )
        return scan;
    // The cap is the whole rows in the file, not the claimed count.
    rows = std::min( rows, layout.rowsInFile );
    const size_t fieldCount = layout.fields.size();
    scan.unreadable.assign( static_cast<size_t>( std::max<qint64>( 0, rows ) ) * fieldCount, false );
    scan.empty.assign( static_cast<size_t>( std::max<qint64>( 0, rows ) ), false );
    // A row length of 300 gives 1048576 / 300 = 3495 rows per block.
    const qint64 rowsPerBlock = std::max<qint64>( 1, kBlock / layout.rowLength );
    for ( qint64 first = 0; first < rows; first += rowsPerBlock )
    {
        const qint64 count = std::min( rowsPerBlock, rows - first );
        const QByteArray block = file.read( count * layout.rowLength );
        // A short read stops at the last whole row; rowsChecked tells how far the scan got.
        for ( qint64 k = 0; k < count && ( k + 1 ) * layout.rowLength <= block.size(); ++k )
        {
            const char *row = block.constData() + k * layout.rowLength;
            scan.rowsChecked = first + k + 1;
            // Whatever its flag (an end-of-file mark, say), a row of NULs holds nothing.
            const qint64 last = layout.rowLength - 1;
            // The flag byte is left out: the last byte must be NUL and bytes 1 to last all equal.
            // With a row length of 1 only the flag byte itself is tested.
            scan.empty[static_cast<size_t>( first + k )]
                = row[last] == '\0' && ( last == 0 || std::memcmp( row + 1, row + 2, static_cast<size_t>( last - 1 ) ) == 0 );
            // A deleted row's values are not checked, so its value flags stay false.
            if ( row[0] == '*' )
            {
                scan.deletedRows.push_back( first + k );
                continue;
            }
            for ( size_t f = 0; f < fieldCount; ++f )
            {
                const TableLayout::Field &field = layout.fields[f];
                // A field past the row's end, and every field after it, keeps its flags false in
                // every row.
                if ( field.offset + field.width > layout.rowLength )
                    break;
                const Cell cell = field.readable() ? cellOf( field, row + field.offset ) : Cell::Unreadable;
                // A field of width 0 cannot be read in any row.
                if ( cell == Cell::Unreadable || ( cell == Cell::Blank && !layout.aligned ) )
                    scan.unreadable[static_cast<size_t>( first + k ) * fieldCount + f] = true;
            }
        }
    }
    return scan;
}

} // namespace gis::shapefile
