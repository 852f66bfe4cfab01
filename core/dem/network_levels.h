// The DEM's water levels fitted over a walked centerline network: along the route from the
// start, held at the gauges, then up each branch from its junction's level.
#ifndef TALVANE_CORE_DEM_NETWORK_LEVELS_H
#define TALVANE_CORE_DEM_NETWORK_LEVELS_H

#include <span>
#include <vector>

#include "level_fit.h"
#include "network_walk.h"

namespace talvane {

struct HeldPixel {
    std::size_t pixel = 0;  // index in the walk's pixels
    double level_m = 0.0;
};

struct NetworkLevelInput {
    const NetworkWalk* walk = nullptr;
    std::span<const LineColumn> centerline;  // the walk's input centerline, in raster order
    std::span<const double> sample_m;        // per centerline pixel, NaN where the DEM gave none
    std::span<const HeldPixel> held;         // gauges given with a level
    double smoothing = 0.0;                  // pixel sizes, as the walk's distances
};

// Per centerline pixel, in the walk's order; NaN where the walk did not reach.
struct NetworkLevels {
    std::vector<double> smoothed_m;
    std::vector<double> level_m;
};

// Each stretch of the walk's profile (the route, then each branch) fitted by fit_levels over the
// walk's distances; a branch's floor is the level at its junction. A held pixel keeps its level
// exactly, even where, on a branch that forks again, it lies below one held before it.
NetworkLevels fit_network_levels(const NetworkLevelInput& input);

}  // namespace talvane

#endif
