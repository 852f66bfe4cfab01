// The height of every DEM pixel above the river: the river's water surface carried over the DEM's
// pixels near it, the relative elevation (DEM less surface) and the water's depth (surface less DEM).
#ifndef TALVANE_CORE_DEM_RELIEF_H
#define TALVANE_CORE_DEM_RELIEF_H

#include <cstdint>
#include <limits>
#include <span>

#include "grid.h"
#include "network_walk.h"

namespace talvane {

enum class SurfaceBeyond {
    fill,              // the layer-by-layer mean over the DEM's pixels, outward from the river
    inverse_distance,  // the inverse-distance mean of the nearest centerline levels
};

struct SurfaceInput {
    Grid<const unsigned char> river;  // non-zero: river
    Grid<const float> dem;            // metres, NaN where it has no value
    // Pixel sizes from the nearest river pixel within which the surface is carried.
    double reach = std::numeric_limits<double>::infinity();
    SurfaceBeyond how = SurfaceBeyond::fill;
    int nearest = 8;                         // levels each inverse-distance mean takes
    std::span<const LineColumn> points;      // the valued centerline pixels, for the inverse-distance mean
    std::span<const double> levels_m;        // their levels
    // Where pixels differ in size from line to line: each line's reach in pixel sizes, in place of
    // reach. Empty: reach on every line.
    std::span<const double> reach_by_line = {};
};

// surface: the river's water surface on entry (NaN where it holds none); on return, also on every
// pixel off the river that has a DEM value and lies within reach of the river. With the fill, a
// pixel cut off from the river by pixels without DEM value stays NaN.
// Preconditions: the rasters have the same size; for inverse_distance, points and levels_m of the
// same size, at least one, and nearest >= 1.
void carry_surface(Grid<float> surface, const SurfaceInput& input);

}  // namespace talvane

#endif
