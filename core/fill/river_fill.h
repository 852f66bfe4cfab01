// The linear-time fill on a compact river: the altitudes and passes of the pass-by-pass fill,
// each river pixel computed once from the layer filled just before it.
#ifndef TALVANE_CORE_RIVER_FILL_H
#define TALVANE_CORE_RIVER_FILL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "compact_river.h"

namespace talvane {

struct RiverFillOptions {
    // River pixels on the first and last lines and columns are filled too, from their neighbours
    // inside the raster. Off: they are never filled, as in the console program.
    bool fill_edges = false;
    // Threads, the calling one among them, that share each layer of at least split_from pixels;
    // smaller layers are filled on the calling thread alone. The results do not depend on either.
    int threads = 1;
    std::size_t split_from = 4096;
};

struct RiverFillOutcome {
    std::int64_t passes = 1;  // as the pass-by-pass fill counts them: the layers filled, plus the last pass
    std::int64_t filled = 0;  // river pixels that received a mean
};

// A pixel of a layer as the fill found it: its neighbours, and the mean it was given.
struct FilledPixel {
    CompactRiver::Position position;
    std::size_t index;
    CompactRiver::Neighbourhood around;
    std::int32_t altitude_cm;
};

// Receives each layer once its pixels hold their means, and the running count of filled pixels.
using LayerObserver = std::function<void(std::span<const FilledPixel> layer, std::int64_t filled_so_far)>;

// Fill states, in CompactRiver::fill_state_mask, when fill_river returns.
enum class RiverFillState : std::uint8_t { not_reached = 0, known_at_start = 1, filled_odd_pass = 2, filled_even_pass = 3 };

// Gives every river pixel that is not known and that a chain of river pixels links to a known one
// the truncated mean, in centimetres, of its neighbours filled one pass before it. Known at the
// start: centerline pixels that hold an altitude (the walk's). Others keep their altitude.
// carried: empty, or one value per held pixel (along-channel distance, say), given on the known
// pixels; each filled pixel receives the mean of the same neighbours' values, not truncated.
// layer_filled is called on the calling thread once a layer is filled, and may throw: the fill
// then stops, the river filled in part.
// Precondition: no fill has run on the river yet.
RiverFillOutcome fill_river(CompactRiver& river, const RiverFillOptions& options = {},
                            std::span<double> carried = {}, const LayerObserver& layer_filled = {});

}  // namespace talvane

#endif
