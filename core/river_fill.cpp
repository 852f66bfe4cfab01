// A pixel filled in pass k lies k steps from the known pixels and takes its mean from the pixels
// filled in pass k-1 only, so the fill grows one layer at a time from the layer before it, and
// each layer's state tells it from the next. Each layer is made in two sweeps: the first finds
// the next layer's pixels around the layer's own, the second gives each its neighbours and its
// mean. Whether a neighbour counts is unpredictable, so both sweeps test it with arithmetic on
// all eight neighbours instead of a branch each.
#include "river_fill.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <vector>

namespace talvane {

namespace {

using Position = CompactRiver::Position;
using State = RiverFillState;

// A pixel of a layer with its neighbours, found once when it is filled and used again when the
// layer fills the next one.
struct LayerPixel {
    Position position;
    std::size_t index;
    CompactRiver::Neighbourhood around;
    std::int32_t altitude_cm;
};

// The pixels of a layer; pixels may hold more, unused, at its end.
struct Layer {
    std::vector<LayerPixel> pixels;
    std::size_t size = 0;
};

// Layers alternate between two states, so a layer's state tells it from the one it fills.
State following_state(State layer_state)
{
    return layer_state == State::filled_odd_pass ? State::filled_even_pass : State::filled_odd_pass;
}

class Layers {
public:
    Layers(CompactRiver& river, const RiverFillOptions& options, std::span<double> carried)
        : river_(river), flags_(river.flags()), altitudes_(river.altitudes()), carried_(carried),
          unreached_mask_(static_cast<std::uint8_t>(CompactRiver::river | CompactRiver::fill_state_mask |
                                                    (options.fill_edges ? 0 : CompactRiver::on_edge)))
    {
    }

    // Known at the start: a centerline pixel that holds an altitude.
    void set_known_states(Layer& known)
    {
        for (const Position p : river_.centerline_pixels()) {
            const std::size_t k = river_.rank(p);
            if (altitudes_[k] != no_value) {
                set_state(k, State::known_at_start);
                known.pixels.push_back({p, k, river_.neighbourhood(p, k), altitudes_[k]});
            }
        }
        known.size = known.pixels.size();
    }

    void fill_next_layer(const Layer& layer, State layer_state, Layer& next)
    {
        const State next_state = following_state(layer_state);
        reach(layer, next_state, next);
        give_means(next, layer_state);
    }

private:
    // Asked for this many pixels ahead of their turn, the memory they need arrives in time.
    static constexpr std::size_t prefetch_distance = 16;

    State state(std::size_t k) const
    {
        return static_cast<State>((flags_[k] & CompactRiver::fill_state_mask) >> CompactRiver::fill_state_shift);
    }
    void set_state(std::size_t k, State s)
    {
        flags_[k] = static_cast<std::uint8_t>((flags_[k] & ~CompactRiver::fill_state_mask) |
                                              (static_cast<int>(s) << CompactRiver::fill_state_shift));
    }

    // Neighbour n of pixel q where it is held, else q itself (which never counts as a neighbour).
    static std::size_t neighbour_or_self(const LayerPixel& q, const std::array<std::size_t, 8>& around, std::size_t n)
    {
        return (q.around.held >> n & 1) != 0 ? around[n] : q.index;
    }

    // The river pixels not reached yet beside the layer, in the state of the next layer: each is
    // written at the end of next, which then counts it or not.
    void reach(const Layer& layer, State next_state, Layer& next)
    {
        const auto reached = static_cast<std::uint8_t>(static_cast<int>(next_state) << CompactRiver::fill_state_shift);
        next.size = 0;
        for (std::size_t s = 0; s < layer.size; ++s) {
            if (s + prefetch_distance < layer.size) {
                const LayerPixel& ahead = layer.pixels[s + prefetch_distance];
                for (const std::size_t k : {ahead.around.above, ahead.index, ahead.around.below})
                    __builtin_prefetch(&flags_[k]);
            }
            if (next.pixels.size() < next.size + 8)
                next.pixels.resize(2 * next.pixels.size() + 8);
            const LayerPixel& source = layer.pixels[s];
            const std::array<std::size_t, 8> around = source.around.indices(source.index);
            for (std::size_t n = 0; n < 8; ++n) {
                const std::size_t k = neighbour_or_self(source, around, n);
                const std::uint8_t f = flags_[k];
                if ((f & unreached_mask_) == CompactRiver::river) {
                    flags_[k] = static_cast<std::uint8_t>(f | reached);
                    LayerPixel& target = next.pixels[next.size++];
                    target.position = river_.neighbour_position(source.position, n);
                    target.index = k;
                }
            }
        }
    }

    void find_neighbours(LayerPixel& q) const
    {
        q.around = river_.neighbourhood(q.position, q.index);
        for (const std::size_t k : {q.around.above, q.index, q.around.below}) {
            __builtin_prefetch(&flags_[k]);
            __builtin_prefetch(&altitudes_[k]);
        }
    }

    // The truncated mean of each new pixel's neighbours in the layer before; the sum of at most
    // eight 32-bit values is exact in 64 bits and integer division truncates toward zero. The
    // carried values are summed in the order of the neighbours, as the pass-by-pass fill does.
    void give_means(Layer& next, State layer_state)
    {
        // Three steps apart: the bits and ranks asked for, then the neighbours found and their
        // flags and altitudes asked for, then the mean.
        const std::size_t size = next.size;
        for (std::size_t t = 0; t < std::min(size, prefetch_distance); ++t)
            find_neighbours(next.pixels[t]);
        for (std::size_t t = prefetch_distance; t < std::min(size, 2 * prefetch_distance); ++t)
            river_.prefetch_neighbourhood(next.pixels[t].position);
        for (std::size_t t = 0; t < size; ++t) {
            if (t + 2 * prefetch_distance < size)
                river_.prefetch_neighbourhood(next.pixels[t + 2 * prefetch_distance].position);
            if (t + prefetch_distance < size)
                find_neighbours(next.pixels[t + prefetch_distance]);
            LayerPixel& q = next.pixels[t];
            const std::array<std::size_t, 8> around = q.around.indices(q.index);
            std::int64_t sum_cm = 0;
            int count = 0;
            for (std::size_t n = 0; n < 8; ++n) {
                const std::size_t k = neighbour_or_self(q, around, n);
                if (state(k) == layer_state) {
                    sum_cm += altitudes_[k];
                    ++count;
                }
            }
            assert(count > 0);
            q.altitude_cm = static_cast<std::int32_t>(sum_cm / count);
            altitudes_[q.index] = q.altitude_cm;
            if (!carried_.empty()) {
                double carried_sum = 0.0;
                for (std::size_t n = 0; n < 8; ++n) {
                    const std::size_t k = neighbour_or_self(q, around, n);
                    if (state(k) == layer_state)
                        carried_sum += carried_[k];
                }
                carried_[q.index] = carried_sum / count;
            }
        }
    }

    CompactRiver& river_;
    std::span<std::uint8_t> flags_;
    std::span<std::int32_t> altitudes_;
    std::span<double> carried_;
    std::uint8_t unreached_mask_;  // the flags of a river pixel the fill may reach, but has not
};

}  // namespace

RiverFillOutcome fill_river(CompactRiver& river, const RiverFillOptions& options, std::span<double> carried,
                            const std::function<void(std::int64_t)>& progress)
{
    assert(carried.empty() || carried.size() == river.held_pixels());
    RiverFillOutcome outcome;
    Layers layers(river, options, carried);
    Layer layer;
    layers.set_known_states(layer);
    // Without the edges, a raster under 3 x 3 has no pixel to fill.
    if (!options.fill_edges && (river.lines() < 3 || river.columns() < 3))
        return outcome;

    Layer next;
    State layer_state = State::known_at_start;
    for (;;) {
        layers.fill_next_layer(layer, layer_state, next);
        if (next.size == 0)
            break;
        std::swap(layer, next);
        layer_state = following_state(layer_state);
        ++outcome.passes;
        outcome.filled += static_cast<std::int64_t>(layer.size);
        if (progress)
            progress(outcome.filled);
    }
    return outcome;
}

}  // namespace talvane
