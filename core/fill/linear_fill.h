// The river fill in linear time: the same altitudes as the pass-by-pass propagation, each river
// pixel computed once from the layer filled just before it.
#ifndef TALVANE_CORE_LINEAR_FILL_H
#define TALVANE_CORE_LINEAR_FILL_H

#include <cstdint>
#include <functional>

#include "grid.h"

namespace talvane {

struct LinearFillOutcome {
    std::int64_t passes = 1;  // as propagate_means counts them: the layers filled, plus the last pass
    std::int64_t filled = 0;  // river pixels that received a mean
};

// Receives the running count of filled pixels after each layer.
using FillProgress = std::function<void(std::int64_t filled_so_far)>;

// Values of the flags raster when fill_linear returns.
enum FillFlag : unsigned char { not_reached = 0, known_at_start = 1, filled_odd_pass = 2, filled_even_pass = 3 };

// Gives every scanned river pixel (lines 1..L-2, columns 1..C-2, mask exactly 1) that is not known
// the truncated mean, in centimetres, of its neighbours filled one pass before it, exactly as
// propagate_means does; the cost grows with the pixels, not with the passes. Known at the start:
// centerline pixels (exactly 1) whose altitude is not no_value. Pixels it cannot reach keep their
// altitude.
// centerline: the centerline as loaded; it is overwritten with FillFlag values.
// Preconditions: the three rasters have the same size, fewer than 2^32 pixels, and each is one
// contiguous block (row i starts columns * i elements after row 0).
LinearFillOutcome fill_linear(Grid<const unsigned char> mask, Grid<unsigned char> centerline, Grid<int> altitude,
                              const FillProgress& progress = {});

}  // namespace talvane

#endif
