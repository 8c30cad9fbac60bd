#pragma once

#include "gis/Rect.h"

#include <algorithm>
#include <cmath>

/**
 * The one rule by which the bounding boxes a shapefile stores are weighed
 * against its coordinates. A box is written by the same writer as the
 * coordinates, and some writers leave it 0,0,0,0, stale or a little short:
 * a box is evidence only where it is usable, and a vertex counts against
 * it only where it flies far beyond it, as a damaged coordinate does
 * (1e300, thousands of kilometres), not where a stale box misses it.
 */
namespace gis::shapefile
{

//! Whether \a box can tell anything: no NaN, not inverted, not 0,0,0,0.
inline bool isUsableBox( const Rect &box )
{
    if ( std::isnan( box.left + box.right + box.top + box.bottom ) )
        return false;
    if ( box.left > box.right || box.bottom > box.top )
        return false;
    return box.left != 0 || box.right != 0 || box.top != 0 || box.bottom != 0;
}

/**
 * Rounding: 1e-7 of the box's largest coordinate or side (half a metre at a
 * northing of five million metres, two metres at 180 degrees), for a box
 * of no width or height.
 */
inline double slackOf( const Rect &box )
{
    return 1e-7 * std::max( { std::abs( box.left ), std::abs( box.right ), std::abs( box.top ), std::abs( box.bottom ),
                              box.width(), box.height() } );
}

/**
 * Whether the extent \a e reaches far beyond \a box: farther beyond one of
 * its sides than the box is wide or tall, give or take rounding. A box one
 * percent short, or one that misses points appended after it was written,
 * does not make a shape reach far beyond it; a vertex of a 2.5 km cell
 * 24,000 km away does.
 */
inline bool reachesFarBeyond( const Rect &e, const Rect &box )
{
    const double reach = std::max( box.width(), box.height() ) + slackOf( box );
    return e.left < box.left - reach || e.right > box.right + reach || e.bottom < box.bottom - reach
           || e.top > box.top + reach;
}

} // namespace gis::shapefile
