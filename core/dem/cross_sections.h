// The water level a DEM gives around each centerline pixel: a low quantile of the DEM over the
// river pixels of its cross-section, the river pixels nearer to it along the channel than to any
// other centerline pixel. The level does not hang on the line passing over the lowest water.
#ifndef TALVANE_CORE_DEM_CROSS_SECTIONS_H
#define TALVANE_CORE_DEM_CROSS_SECTIONS_H

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "grid.h"
#include "network_walk.h"

namespace talvane {

inline constexpr std::int32_t no_section = -1;

// Gives every river pixel (non-zero) the index of the site nearest it along the river: over
// 8-neighbour steps of length 5 straight and 7 diagonal, ties going to the lower index. A site
// off the river still seeds the river pixels beside it. Pixels off the river, and river pixels no
// chain of river pixels links to a site, hold no_section. Linear in the pixels reached.
// Preconditions: sites lie in the raster, fewer than 2^31 of them.
Raster<std::int32_t> assign_cross_sections(Grid<const unsigned char> river, std::span<const LineColumn> sites);

// The value below which a share quantile of values lies, interpolated between the two nearest
// ranks (rank quantile x (n - 1) counted from 0). values is reordered. NaN when values is empty.
double quantile(std::span<float> values, double share);

// For each site, the quantile of the DEM over the river pixels of its cross-section; DEM pixels
// holding NaN (no value) are left out, and a site whose cross-section holds no value gets NaN.
// sections: assign_cross_sections(river, sites) for the same sites.
std::vector<double> sample_cross_sections(Grid<const std::int32_t> sections, Grid<const float> dem,
                                          std::size_t sites, double share);

}  // namespace talvane

#endif
