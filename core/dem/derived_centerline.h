// A centerline drawn from the river mask alone: the path through river pixels from one end to the
// other that keeps farthest from the banks, and from each tributary's point to the network.
#ifndef TALVANE_CORE_DEM_DERIVED_CENTERLINE_H
#define TALVANE_CORE_DEM_DERIVED_CENTERLINE_H

#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "grid.h"
#include "network_walk.h"

namespace talvane {

struct DerivedCenterline {
    std::vector<LineColumn> route;                     // from the start to the end
    std::vector<std::vector<LineColumn>> tributaries;  // each from its point to the pixel beside the network
};

// No chain of river pixels links a point to the start (point 1: the end; 2 + k: tributaries[k]).
struct PointNotLinked {
    int point = 0;
};

struct CheapestPath {
    std::vector<LineColumn> pixels;  // from the first point to the second
    double cost = 0.0;
};

// The cheapest chain of 8-neighbour river pixels from one point to the other under the step
// costs below, before it is thinned; nothing when no chain links them.
std::optional<CheapestPath> cheapest_path(Grid<const unsigned char> river, Grid<const float> bank_distance,
                                         LineColumn from, LineColumn to);

// Each step between 8-neighbours costs its length times the mean of the two pixels' 1 / d^2,
// d their distance to the bank, so the path keeps to the middle of the channel, rounds a bend
// rather than cutting its inside, and goes around an island along one of its arms. The paths are
// 8-connected and one pixel wide (no pixel whose two neighbours on the path touch), and lie on
// river pixels. Each tributary's path ends at the first pixel it reaches beside the network drawn
// before it (the route and the earlier tributaries), which it does not enter.
// river: non-zero is river. bank_distance: distance_to_bank(river).
// Preconditions: start, end and the tributaries' points are river pixels.
std::variant<DerivedCenterline, PointNotLinked> derive_centerline(Grid<const unsigned char> river,
                                                                  Grid<const float> bank_distance, LineColumn start,
                                                                  LineColumn end,
                                                                  std::span<const LineColumn> tributaries = {});

// The centerline as a raster of the river's size: 1 on its pixels, 0 elsewhere.
Raster<unsigned char> centerline_raster(const DerivedCenterline& centerline, int lines, int columns);

}  // namespace talvane

#endif
