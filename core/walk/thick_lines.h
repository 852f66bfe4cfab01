// Thick stretches of a centerline: rasterised lines and the skeletons of wide channels run 2 or 3
// pixels across. Each such stretch is pared down to one thread of 8-neighbour pixels with the same
// forks, loops and ends, so that the network walk follows the thread, and every pixel pared away
// lies beside a thread pixel it is valued from.
#ifndef TALVANE_CORE_THICK_LINES_H
#define TALVANE_CORE_THICK_LINES_H

#include <span>
#include <vector>

#include "centerline_index.h"

namespace talvane {

inline constexpr int on_thread = -1;

// A stretch is thick where at least three squares of 2 x 2 centerline pixels touch one another: a
// lone square, where a tributary drawn one pixel wide leaves a line, stays as it is.
// centerline: every pixel once, in raster order.
bool has_thick_stretches(std::span<const LineColumn> centerline);

// kept: indices of pixels that stay on the thread.
// Returns, for every pixel, on_thread or the index of the thread pixel nearest it along the
// centerline. Linear in the centerline, but for a search of each pixel's neighbours.
std::vector<int> pare_thick_stretches(std::span<const LineColumn> centerline, std::span<const int> kept);

}  // namespace talvane

#endif
