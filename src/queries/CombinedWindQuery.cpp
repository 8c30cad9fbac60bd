/*
 * Builds the area for wind sites: the overlap of the road and transmission-line buffer zones is
 * cut against the selected land-use polygons, then against the selected wind features, with
 * protected land subtracted when asked, and each surviving piece goes to AddWindPiece. wind_all
 * builds the zone and hands it to Wind_All_Overlay; both stop at a missing buffer or when
 * Constants::bCancelQuery is set. The overlay runs in stages, each in its own try, so whether a
 * failure is reported depends on the stage. Cuts are computed per worker through OrderedResults
 * and taken by index inside RunItemLoop.
 */
#include "CombinedWindQuery.h"

#include "LandUseOverlay.h"
#include "LineBufferOverlay.h"
#include "OverlaySupport.h"
#include "md_query_functions2.h"

#include "common/Constants.h"
#include "common/ErrorMessage.h"
#include "gis/OrderedWork.h"

namespace md_query_functions2
{

namespace
{

const QString kIntersecting = QStringLiteral( "Intersecting..." );
const QString kWindAllOverlayFailed = QStringLiteral( " Error Source:md_query_functions2.Wind_All_Overlay()" );

//! A piece of the zone: a land-use polygon whole (inside the zone) or the part of it inside.
struct ZonePiece
{
    // A polygon wholly inside the zone shares ownership of the land-use dataset through an
    // aliasing pointer instead of being copied; a cut part is owned by its own pointer.
    std::shared_ptr<const gis::Geometry> shape;
};

} // namespace

void wind_all( const QueryInputs &inputs, const QueryCallbacks &callbacks )
{
    try
    {
        HideAndRedraw( inputs, callbacks, kWindReferenceLayers );
        // No on the road question ends the query before the transmission lines are read.
        const std::optional<gis::TiledArea> roadZone = create_line_buffers( inputs, callbacks, kRoadsFile, fRoadBufferKm );
        // Without a road zone the transmission file is never read.
        if ( !roadZone || Constants::bCancelQuery )
            return;
        const std::optional<gis::TiledArea> lineZone =
            create_line_buffers( inputs, callbacks, kTransmissionFile, fLineBufferKm );
        if ( !lineZone || Constants::bCancelQuery )
            return;
        const gis::TiledArea zone = gis::TiledArea::intersection( *roadZone, *lineZone, true );
        if ( Constants::bCancelQuery )
            return;
        Wind_All_Overlay( inputs, callbacks, zone );
    }
    catch ( const std::exception & )
    {
        // Any failure in building the zone or in the overlay's uncaught parts is reported once,
        // with code 48.
        ErrorMessage( QStringLiteral( " Error Source:md_query_functions2.wind_all()" ), 48 );
    }
}

void Wind_All_Overlay( const QueryInputs &inputs, const QueryCallbacks &callbacks, const gis::TiledArea &zone )
{
    // Failures are reported until the first land-use polygon is handled, and at any time when none is.
    bool polygonHandled = false;
    // Once a land-use polygon has been taken, a later failure in these stages ends the query
    // without a message.
    auto report = [&]() {
        if ( !polygonHandled )
            ErrorMessage( kWindAllOverlayFailed, 48 );
    };

    std::vector<ZonePiece> pieces;
    const double tileSize = OverlayTileSize( inputs );
    try
    {
        callbacks.setCaption( kIntersecting );
        callbacks.repaint( true );
        SetValueField( kWindField );
        const QString landExpression = CreateLandUseExpression( inputs.selectedLandUses );
        const gis::Recordset landRecords = inputs.layer( kLandUseFile )->searchExpression( landExpression );
        const qint64 landCount = FeatureCount( landRecords );

        const auto &landUse = landRecords.dataset();
        const std::vector<qint64> &landIndices = landRecords.records();
        // Non-polygon records and polygons outside the zone give an empty piece.
        gis::OrderedResults<ZonePiece> cut( static_cast<qint64>( landIndices.size() ), [&]( qint64 i, int worker ) {
            ZonePiece piece;
            const qint64 record = landIndices[static_cast<size_t>( i )];
            const gis::Geometry &land = landUse->shape( record );
            if ( !land.isPolygonal() )
                return piece;
            gis::TiledArea::Overlap overlap = zone.intersect( land, worker );
            if ( overlap.whole )
                piece.shape = std::shared_ptr<const gis::Geometry>( landUse, &land );
            else if ( !overlap.part.isNull() )
                piece.shape = std::make_shared<const gis::Geometry>( std::move( overlap.part ) );
            return piece;
        } );
        // polygonHandled is set as each polygon's result is taken, so a failure after the first
        // one is not reported.
        const bool finished =
            RunItemLoop( cut.count(), landCount, RecordLoopStage { kIntersecting, 50, 0, false }, callbacks,
                         [&]( qint64 i ) {
                             if ( landUse->shape( landIndices[static_cast<size_t>( i )] ).isPolygonal() )
                                 polygonHandled = true;
                             ZonePiece piece = cut.take( i );
                             if ( piece.shape )
                                 pieces.push_back( std::move( piece ) );
                         } );
        // An unfinished loop ends the query without a message or result.
        if ( !finished )
            return;
    }
    catch ( const std::exception & )
    {
        report();
        return;
    }

    WindSelection wind;
    try
    {
        const QString windExpression = CreateWindSelectExpression( inputs );
        if ( windExpression.isEmpty() )
            return; // the builder has reported it
        wind = WindSelection::search( inputs, windExpression );
    }
    catch ( const std::exception & )
    {
        // A failing search leaves the selection empty, and so the result. A
        // wind layer that is not there at all is reported at any stage, as a
        // missing land-use or protected-area layer is: an empty result would
        // read as "no area qualifies".
        if ( !inputs.hasLayer( kWindFile ) )
            ErrorMessage( kWindAllOverlayFailed, 48 );
        else
            report();
        return;
    }
    // No wind feature or no zone piece leaves nothing to overlay.
    if ( wind.featureCount() * static_cast<qint64>( pieces.size() ) <= 0 )
        return;

    // Protected land that cannot be read or merged cannot be subtracted: then there is no result rather than one
    // that holds protected land.
    gis::TiledArea protectedAreas;
    try
    {
        // Without removeProtectedAreas, protectedAreas stays empty and is never used.
        if ( inputs.removeProtectedAreas )
            protectedAreas =
                UnionOfPolygons( inputs.layer( kProtectedFile )->searchExpression( kAllFeatures ), tileSize );
    }
    catch ( const std::exception & )
    {
        // Reported whatever has been handled, so no result is left that could hold protected land.
        ErrorMessage( kWindAllOverlayFailed, 48 );
        return;
    }

    try
    {
        gis::OrderedResults<std::vector<WindPiece>> parts(
            static_cast<qint64>( pieces.size() ), [&]( qint64 p, int worker ) {
                std::vector<WindPiece> found;
                const gis::Geometry &piece = *pieces[static_cast<size_t>( p )].shape;
                const std::optional<gis::Rect> envelope = piece.envelope();
                // A piece with no envelope gives nothing.
                if ( !envelope )
                    return found;
                // Only wind records that meet the piece's envelope are tried against it.
                const gis::TiledArea area = LocalArea( piece, tileSize );
                for ( qint64 record : wind.meeting( *envelope ) )
                {
                    try
                    {
                        gis::TiledArea::Overlap overlap = area.intersect( wind.shape( record ), 0 );
                        if ( !overlap.whole && overlap.part.isNull() )
                            continue;
                        if ( inputs.removeProtectedAreas )
                        {
                            const gis::Geometry &inside = overlap.whole ? wind.shape( record ) : overlap.part;
                            gis::TiledArea::Overlap rest = protectedAreas.subtract( inside, worker );
                            // When nothing was removed the overlap stands as it is; when nothing
                            // is left the record is skipped; otherwise what is left replaces the
                            // overlap and it is no longer whole. A wind feature wholly inside a
                            // piece and half under protected land keeps its other half.
                            if ( !rest.whole )
                            {
                                if ( rest.part.isNull() )
                                    continue;
                                overlap.whole = false;
                                overlap.part = std::move( rest.part );
                            }
                        }
                        // The part stays null when the whole wind shape lies inside.
                        found.push_back( WindPiece { record, std::move( overlap.part ), overlap.whole } );
                    }
                    catch ( const std::exception & )
                    {
                        // A piece whose protected land cannot be subtracted is dropped, never added unreduced.
                    }
                }
                return found;
            } );
        cResults.reserve( static_cast<qint64>( pieces.size() ) );
        // The lists are handed to AddWindPiece by piece index. A failure in this stage is dropped
        // without a message, and whatever was added stays.
        RunItemLoop( parts.count(), parts.count(), RecordLoopStage { kOverlaying, 1, 0, true }, callbacks,
                     [&]( qint64 p ) {
                         for ( WindPiece &piece : parts.take( p ) )
                             AddWindPiece( wind, piece );
                     } );
    }
    catch ( const std::exception & )
    {
    }
}

} // namespace md_query_functions2
