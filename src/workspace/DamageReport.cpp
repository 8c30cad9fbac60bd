/*
 * Turns the read damage of one file set into one sentence for the user and gathers those sentences
 * behind a fixed heading. For each row of the damage-kind table, clausesOf uses the row's measure
 * to decide how many clauses the row gives (none, one, or one per part or field) and fills in the
 * row's placeholders. add keeps only the rows that fit whether the layer was opened, then joins
 * their clauses into one line. Numbers follow the default QLocale in force when add runs.
 */
#include "DamageReport.h"

#include <QLocale>

namespace
{
QString count( qint64 n )
{
    // Uses the default locale, so digit grouping follows QLocale::setDefault; in English 1234567
    // becomes "1,234,567".
    return QLocale().toString( n );
}

QString ofAll( qint64 n, qint64 all )
{
    return QStringLiteral( "%1 of %2" ).arg( count( n ), count( all ) );
}

//! The clauses \a row gives for \a damage of \a fileName, with its placeholders filled in.
QStringList clausesOf( const gis::DamageKindRow &row, const QString &fileName, const gis::ReadDamage &damage )
{
    using gis::DamageMeasure;
    const QString sentence = QString::fromLatin1( row.sentence );
    const auto filled = [&]( const QString &part ) {
        // When the damaged part is the file itself, both %part and %index read "it".
        const bool itself = part == fileName;
        return QString( sentence )
            .replace( QLatin1String( "%part" ), itself ? QStringLiteral( "it" ) : part )
            .replace( QLatin1String( "%index" ), itself ? QStringLiteral( "it" ) : QStringLiteral( "its index file " ) + part )
            .replace( QLatin1String( "%file" ), fileName )
            .replace( QLatin1String( "%n" ), ofAll( damage.count( row.kind ), damage.records ) )
            .replace( QLatin1String( "%encoding" ), damage.encodingNotApplied );
    };
    switch ( row.measure )
    {
        case DamageMeasure::Unopened:
            // Only the row whose kind kept the layer closed gives a clause.
            return damage.unopened == row.kind ? QStringList { filled( damage.part ) } : QStringList();
        case DamageMeasure::Flag:
        case DamageMeasure::Records:
            return damage.count( row.kind ) > 0 ? QStringList { filled( damage.part ) } : QStringList();
        case DamageMeasure::Encoding:
            return damage.encodingNotApplied.isEmpty() ? QStringList() : QStringList { filled( {} ) };
        case DamageMeasure::Parts:
        {
            QStringList clauses;
            // Gives one clause per damaged part, in the order the parts are listed.
            for ( const QString &part : damage.damagedParts )
                clauses << filled( part );
            return clauses;
        }
        case DamageMeasure::Fields:
        {
            // Counts values lost against the records still kept: 12 records with 3 lost and 1
            // deleted give "of 8".
            const qint64 recordsKept = damage.records - damage.count( gis::DamageKind::RecordsLost )
                                       - damage.count( gis::DamageKind::RecordsDeleted );
            QStringList clauses;
            for ( const gis::ReadDamage::FieldUnread &field : damage.fieldsUnread )
            {
                // A damaged description may have lost the name too.
                const QString name = field.name.trimmed().isEmpty() ? QStringLiteral( "number %1" ).arg( field.index + 1 ) : field.name;
                clauses << QString( sentence )
                               .replace( QLatin1String( "%field" ), name )
                               .replace( QLatin1String( "%values" ), ofAll( field.valuesLost, recordsKept ) );
            }
            return clauses;
        }
    }
    // Reached only for a measure that no case handles; it gives no clause.
    return {};
}
} // namespace

void DamageReport::add( const QString &fileName, const gis::ReadDamage &damage )
{
    // Undamaged files add no line, so isEmpty stays true.
    if ( !damage.isDamaged() )
        return;
    QStringList clauses;
    // A layer not loaded is told only why.
    const bool unopened = damage.unopened != gis::DamageKind::None;
    for ( const gis::DamageKindRow &row : gis::kDamageKinds )
    {
        // A loaded layer uses every row except the Unopened ones.
        if ( unopened == ( row.measure == gis::DamageMeasure::Unopened ) )
            clauses << clausesOf( row, fileName, damage );
    }
    // Clauses keep table order, for example "wind.shp: A; B.".
    mLines << fileName + QStringLiteral( ": " ) + clauses.join( QStringLiteral( "; " ) ) + QLatin1Char( '.' );
}

QString DamageReport::text() const
{
    // The heading ends in a blank line, so the file lines start at the third line.
    return QStringLiteral( "Some files of the data directory are damaged. What could not be read is left out of the "
                           "map and of the queries.\n\n" )
           + mLines.join( QLatin1Char( '\n' ) );
}
