// The centerline as a network: real centerlines have staircase corners, forks and small gaps.
// The route is the shortest path over centerline pixels from the start to the end; every other
// pixel the network reaches hangs on a branch that meets the route at a junction. Altitudes run
// from gauge to gauge along the route and out along the branches; a side arm that leaves the
// network at one place and rejoins it at another runs from the one's altitude to the other's.
// Thick stretches are walked along one thread of pixels, and the pixels beside it take the
// values of the thread pixel nearest them.
#ifndef TALVANE_CORE_NETWORK_WALK_H
#define TALVANE_CORE_NETWORK_WALK_H

#include <span>
#include <variant>
#include <vector>

#include "network_types.h"

namespace talvane {

// Walks the centerline network. O(n log n) in the centerline pixels without gaps (a centerline
// with thick stretches is walked twice, once for the route over every pixel); with a gap
// allowed, memory stays in proportion to the centerline whatever max_gap is, and the time grows
// with the pixels a gap from each one can bring nearer the start: about n log n times the log of
// the raster's side for a gap that spans the centerline, even where every pixel is a piece of its own.
std::variant<NetworkWalk, NetworkWalkError> walk_network(const NetworkWalkInput& input);

// Whether the network reaches each centerline pixel from start over gaps of at most max_gap, in
// the centerline's order: where a point off the centerline may be moved. Precondition: centerline
// in raster order, start one of its pixels.
std::vector<bool> reached_from(std::span<const LineColumn> centerline, LineColumn start, double max_gap);

}  // namespace talvane

#endif
