// The water surface carried beyond the river, so that every DEM pixel has a height above the
// river: by the layer-by-layer mean fill over the DEM's pixels, or by inverse-distance weighting
// of the nearest centerline levels.
#ifndef TALVANE_CORE_DEM_WATER_SURFACE_H
#define TALVANE_CORE_DEM_WATER_SURFACE_H

#include <cstdint>
#include <span>

#include "grid.h"
#include "network_walk.h"

namespace talvane {

// Gives every pixel that reach allows (non-zero) and that holds NaN the mean of its
// 8-neighbours that held a level one layer before it, layer after layer outward from the pixels
// that hold one on entry, until a layer reaches nothing more. Pixels reach forbids are never
// filled and pass nothing on. reach is overwritten with the fill's own marks. Returns the number
// of layers filled. Linear in the pixels.
// Preconditions: surface and reach have the same size, each one contiguous block.
std::int64_t continue_surface(Grid<float> surface, Grid<unsigned char> reach);

// Gives every pixel that reach allows the mean of the levels of the k points nearest it, each
// weighted by the inverse square of its distance (ties in distance to the lower index); a pixel
// on a point takes its level, the lowest-numbered one's where several lie there.
// Preconditions: points and levels of the same size, at least one; k >= 1.
void spread_inverse_distance(Grid<float> surface, Grid<const unsigned char> reach, std::span<const LineColumn> points,
                             std::span<const double> levels, int k);

}  // namespace talvane

#endif
