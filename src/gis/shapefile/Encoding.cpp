/*
 * Works out what a .cpg declares and decodes table text to match. declaredEncoding maps the .cpg's
 * first line onto a name the driver knows, or leaves it to the driver. A TableText decodes each
 * value as UTF-8 when something is declared. Otherwise it uses UTF-8 until the first invalid text
 * and Windows-1252 from then on. finish() must come after all values are decoded: it decodes the
 * names and redoes the earlier UTF-8 values.
 */
#include "Encoding.h"

#include <QFile>
#include <QVariant>

#include <algorithm>
#include <array>

namespace gis::shapefile
{

DeclaredEncoding declaredEncoding( const QString &cpgPath, int codePage )
{
    DeclaredEncoding declared;
    QFile file( cpgPath );
    if ( !cpgPath.isEmpty() && file.open( QIODevice::ReadOnly ) )
    {
        // Only the first line within the first 256 bytes counts; trimmed() also drops the '\r' of
        // a Windows line end.
        const QByteArray head = file.read( 256 );
        const qsizetype lineEnd = head.indexOf( '\n' ) >= 0 ? head.indexOf( '\n' ) : head.size();
        declared.cpg = QString::fromLatin1( head.left( lineEnd ) ).trimmed();
    }
    // Letter case, blanks, hyphens and underscores aside: "ANSI 1252", "8859_1", "iso-8859-1".
    QByteArray key = declared.cpg.toLatin1().toUpper();
    key.removeIf( []( char c ) { return c == ' ' || c == '-' || c == '_'; } );
    static const QByteArrayList latin1 { "88591", "ISO88591", "LATIN1", "ISOLATIN1" };
    static const QByteArrayList windows1252 { "1252", "ANSI1252", "CP1252", "WINDOWS1252", "WIN1252" };
    static const QByteArrayList wide { "UTF16", "UTF32", "UCS2", "UCS4", "UNICODE" };
    declared.overridden = true;
    declared.declared = true;
    // "ANSI 1252" gives the key "ANSI1252" and so CP1252; "utf-8" gives "UTF8" and so UTF-8.
    if ( latin1.contains( key ) )
        declared.encoding = "ISO-8859-1";
    else if ( windows1252.contains( key ) )
        declared.encoding = "CP1252";
    else if ( key == "UTF8" )
        declared.encoding = "UTF-8";
    else if ( key.isEmpty() )
    {
        // The driver falls back on the code-page byte; without one it hands the bytes as they are.
        declared.overridden = false;
        declared.declared = codePage != 0;
    }
    else
    {
        // "System", the platform's default, declares nothing; nor does a wide encoding, which is not applied.
        declared.wide = std::any_of( wide.begin(), wide.end(), [&key]( const QByteArray &w ) { return key.startsWith( w ); } );
        declared.overridden = declared.wide || key == "SYSTEM";
        declared.declared = !declared.overridden;
    }
    return declared;
}

QString fromWindows1252( QByteArrayView bytes )
{
    // 0x80 to 0x9F; the rest is Latin-1.
    static constexpr std::array<char16_t, 32> kHigh { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };
    // There is one character per byte, so the text is as long as the input.
    QString text( bytes.size(), Qt::Uninitialized );
    QChar *out = text.data();
    for ( const char c : bytes )
    {
        // Bytes below 0x80 and from 0xA0 up keep their own code.
        const auto b = static_cast<unsigned char>( c );
        *out++ = b >= 0x80 && b < 0xA0 ? QChar( kHigh[b - 0x80] ) : QChar( b );
    }
    return text;
}

QString TableText::decode( const char *raw, size_t at )
{
    const QByteArrayView bytes( raw );
    if ( mDeclared )
        return QString::fromUtf8( bytes );
    if ( !mWindows1252 && bytes.isValidUtf8() )
    {
        // at is recorded so that finish() can decode this value again if a later text shows the
        // table is not UTF-8.
        mDecodedAsUtf8.push_back( at );
        return QString::fromUtf8( bytes );
    }
    // This is sticky: once one text is invalid UTF-8, every later text is read as Windows-1252,
    // even a valid one.
    mWindows1252 = true;
    return fromWindows1252( bytes );
}

QStringList TableText::finish( const std::vector<QByteArray> &names, std::vector<QVariant> &values ) const
{
    // Names that are not valid UTF-8 also switch an undeclared table to Windows-1252.
    const bool windows1252 = !mDeclared
                             && ( mWindows1252
                                  || std::any_of( names.begin(), names.end(), []( const QByteArray &n ) { return !n.isValidUtf8(); } ) );
    QStringList decoded;
    for ( const QByteArray &name : names )
        decoded << ( windows1252 ? fromWindows1252( name ) : QString::fromUtf8( name ) );
    // Valid UTF-8 comes back whole from the text it was decoded to.
    if ( windows1252 )
    {
        // values must be the vector whose indices were passed to decode().
        for ( size_t at : mDecodedAsUtf8 )
            values[at] = fromWindows1252( values[at].toString().toUtf8() );
    }
    return decoded;
}

} // namespace gis::shapefile
