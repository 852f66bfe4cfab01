// The exact Euclidean distance from every pixel to the nearest target pixel, in linear time: two
// scans of the columns, then the lower envelope of one parabola per column along each line.
#ifndef TALVANE_CORE_DEM_DISTANCE_TRANSFORM_H
#define TALVANE_CORE_DEM_DISTANCE_TRANSFORM_H

#include <limits>

#include "grid.h"

namespace talvane {

inline constexpr float no_target_in_reach = std::numeric_limits<float>::infinity();

// Which pixels of a byte raster are the targets the distance is measured to.
enum class DistanceTarget { zero, nonzero };

// Pixel sizes from each pixel's centre to the nearest target's centre: 0 on targets, infinity
// everywhere when the raster holds no target. Pixels beyond the raster's edges are not targets
// (a river cut by the edge goes on beyond it). O(lines x columns).
Raster<float> distance_to_nearest(Grid<const unsigned char> raster, DistanceTarget target);

// The distance of every river pixel (non-zero) to the nearest bank (a zero pixel).
inline Raster<float> distance_to_bank(Grid<const unsigned char> river)
{
    return distance_to_nearest(river, DistanceTarget::zero);
}

}  // namespace talvane

#endif
