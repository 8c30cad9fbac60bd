#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class QVariant;

/**
 * The encoding of a table's text: what its .cpg declares, as the driver is
 * to be told it, and how text is read where nothing is declared.
 */
namespace gis::shapefile
{

/**
 * The encoding the .cpg of a file set declares. The driver applies the
 * names it knows and passes the text of any other unchanged; the names
 * writers use for Latin-1 and Windows-1252 are handed to it in a form it
 * knows. An encoding of two or four bytes a character is not applied to a
 * table of single bytes. A .cpg of "System", the platform's default, or an
 * empty one declares nothing.
 */
struct DeclaredEncoding
{
    QString cpg;              //!< the .cpg's first line, trimmed; empty without one
    bool wide = false;        //!< cpg names an encoding of two or four bytes a character
    bool overridden = false;  //!< the driver is to read the table in \a encoding, not by its own reading of the .cpg
    QByteArray encoding = {}; //!< when overridden: the driver's name of the encoding, empty for none (raw bytes)
    bool declared = false;    //!< the .cpg or the table's code-page byte declares an encoding the driver applies
};

//! The encoding the .cpg at \a cpgPath (none: an empty path) and the code-page byte \a codePage of the table declare.
DeclaredEncoding declaredEncoding( const QString &cpgPath, int codePage );

//! \a bytes read as Windows-1252; its five unassigned bytes become the characters of the same number.
QString fromWindows1252( QByteArrayView bytes );

/**
 * Reads the text of a table as the driver hands it. Text the driver
 * recoded from a declared encoding is UTF-8. Where nothing is declared the
 * driver hands the bytes as they are: the table is read as UTF-8 while all
 * its names and text are valid UTF-8, and otherwise as a whole in
 * Windows-1252, the code page such tables were written in (Latin-1 is its
 * subset), so that nothing is replaced.
 */
class TableText
{
  public:
    explicit TableText( bool declared ) : mDeclared( declared ) {}

    //! The text of \a raw; \a at is where its value is to be stored, for finish().
    QString decode( const char *raw, size_t at );
    //! Whether \a raw is text the declared encoding did not give (not valid UTF-8).
    bool isMisencoded( const char *raw ) const { return mDeclared && !QByteArrayView( raw ).isValidUtf8(); }
    /**
     * Settles the text read: \a names (the names as the driver gave them)
     * are decoded, and where an undeclared table proved not to be UTF-8,
     * the values decoded before that was known are read again.
     */
    QStringList finish( const std::vector<QByteArray> &names, std::vector<QVariant> &values ) const;

  private:
    bool mDeclared;
    bool mWindows1252 = false;
    std::vector<size_t> mDecodedAsUtf8; //!< values of an undeclared table decoded as UTF-8
};

} // namespace gis::shapefile
