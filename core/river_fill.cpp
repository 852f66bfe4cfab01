// A pixel filled in pass k lies k steps from the known pixels and takes its mean from the pixels
// filled in pass k-1 only, so the fill grows one layer at a time from the layer before it, and
// each layer's state tells it from the next. One sweep over a layer gives each of its pixels its
// mean and, while that pixel's neighbours are at hand, puts those not reached yet in the next
// layer; the memory a pixel needs is asked for two steps ahead of its turn.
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

// A pixel of a layer with its neighbours, found once when its turn comes and used for its mean
// and for the pixels it reaches.
using LayerPixel = FilledPixel;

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

// Beside the state, in the fill's bits of the flags: in the next layer, reached but not filled
// yet. The layer two before it has the same state.
constexpr int reached_only = 4;

class Layers {
public:
    Layers(CompactRiver& river, const RiverFillOptions& options, std::span<double> carried)
        : river_(river), flags_(river.flags()), altitudes_(river.altitudes()), carried_(carried),
          unreached_mask_(static_cast<std::uint8_t>(CompactRiver::river | CompactRiver::fill_state_mask |
                                                    (options.fill_edges ? 0 : CompactRiver::on_edge)))
    {
    }

    // Known at the start: a centerline pixel that holds an altitude. The pixels they reach make
    // the first layer.
    void start(Layer& first)
    {
        std::vector<LayerPixel> known;
        for (const Position p : river_.centerline_pixels()) {
            const std::size_t k = river_.rank(p);
            if (altitudes_[k] != no_value) {
                set_state(k, static_cast<int>(State::known_at_start));
                known.push_back({p, k, {}, altitudes_[k]});
            }
        }
        first.size = 0;
        for (LayerPixel& q : known) {
            q.around = river_.neighbourhood(q.position, q.index);
            reach_from(q, q.around.indices(q.index), State::filled_odd_pass, first);
        }
    }

    // Gives every pixel of layer, in layer_state, the mean of its neighbours in before_state, and
    // puts the pixels it reaches in next.
    void fill(Layer& layer, State before_state, State layer_state, Layer& next)
    {
        const State next_state = following_state(layer_state);
        next.size = 0;
        // Three steps apart: the bits and ranks asked for, then the neighbours found and their
        // flags and altitudes asked for, then the mean and the next layer.
        const std::size_t size = layer.size;
        for (std::size_t t = 0; t < std::min(size, prefetch_distance); ++t)
            find_neighbours(layer.pixels[t]);
        for (std::size_t t = prefetch_distance; t < std::min(size, 2 * prefetch_distance); ++t)
            river_.prefetch_neighbourhood(layer.pixels[t].position);
        for (std::size_t t = 0; t < size; ++t) {
            if (t + 2 * prefetch_distance < size)
                river_.prefetch_neighbourhood(layer.pixels[t + 2 * prefetch_distance].position);
            if (t + prefetch_distance < size)
                find_neighbours(layer.pixels[t + prefetch_distance]);
            LayerPixel& q = layer.pixels[t];
            const std::array<std::size_t, 8> around = q.around.indices(q.index);
            give_mean(q, around, static_cast<int>(before_state));
            set_state(q.index, static_cast<int>(layer_state));
            reach_from(q, around, next_state, next);
        }
    }

private:
    // Asked for this many pixels ahead of their turn, the memory they need arrives in time.
    static constexpr std::size_t prefetch_distance = 16;

    int state(std::size_t k) const
    {
        return (flags_[k] & CompactRiver::fill_state_mask) >> CompactRiver::fill_state_shift;
    }
    void set_state(std::size_t k, int s)
    {
        flags_[k] = static_cast<std::uint8_t>((flags_[k] & ~CompactRiver::fill_state_mask) |
                                              (s << CompactRiver::fill_state_shift));
    }

    // Neighbour n of pixel q where it is held, else q itself (which never counts as a neighbour).
    static std::size_t neighbour_or_self(const LayerPixel& q, const std::array<std::size_t, 8>& around, std::size_t n)
    {
        return (q.around.held >> n & 1) != 0 ? around[n] : q.index;
    }

    void find_neighbours(LayerPixel& q) const
    {
        q.around = river_.neighbourhood(q.position, q.index);
        for (const std::size_t k : {q.around.above, q.index, q.around.below}) {
            __builtin_prefetch(&flags_[k]);
            __builtin_prefetch(&altitudes_[k]);
        }
    }

    // The river pixels beside source not reached yet go to the end of next, reached only.
    void reach_from(const LayerPixel& source, const std::array<std::size_t, 8>& around, State next_state, Layer& next)
    {
        if (next.pixels.size() < next.size + 8)
            next.pixels.resize(2 * next.pixels.size() + 8);
        const auto reached = static_cast<std::uint8_t>((static_cast<int>(next_state) | reached_only)
                                                       << CompactRiver::fill_state_shift);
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

    // The truncated mean of q's neighbours in before_state; the sum of at most eight 32-bit values
    // is exact in 64 bits and integer division truncates toward zero. The carried values are
    // summed in the order of the neighbours, as the pass-by-pass fill does.
    void give_mean(LayerPixel& q, const std::array<std::size_t, 8>& around, int before_state)
    {
        std::int64_t sum_cm = 0;
        int count = 0;
        for (std::size_t n = 0; n < 8; ++n) {
            const std::size_t k = neighbour_or_self(q, around, n);
            if (state(k) == before_state) {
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
                if (state(k) == before_state)
                    carried_sum += carried_[k];
            }
            carried_[q.index] = carried_sum / count;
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
                            const LayerObserver& layer_filled)
{
    assert(carried.empty() || carried.size() == river.held_pixels());
    RiverFillOutcome outcome;
    Layers layers(river, options, carried);
    Layer layer, next;
    layers.start(next);
    State before_state = State::known_at_start;
    State layer_state = State::filled_odd_pass;
    while (next.size != 0) {
        std::swap(layer, next);
        layers.fill(layer, before_state, layer_state, next);
        ++outcome.passes;
        outcome.filled += static_cast<std::int64_t>(layer.size);
        if (layer_filled)
            layer_filled({layer.pixels.data(), layer.size}, outcome.filled);
        before_state = layer_state;
        layer_state = following_state(layer_state);
    }
    return outcome;
}

}  // namespace talvane
