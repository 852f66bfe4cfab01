// A pixel filled in pass k lies k steps from the known pixels and takes its mean from the pixels
// filled in pass k-1 only, so the fill grows one layer at a time from the layer before it, and
// each layer's state tells it from the next.
#include "river_fill.h"

#include <array>
#include <cassert>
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
    std::array<std::size_t, 8> around;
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
          fillable_edge_(options.fill_edges ? CompactRiver::on_edge : 0)
    {
    }

    State state(std::size_t k) const
    {
        return static_cast<State>((flags_[k] & CompactRiver::fill_state_mask) >> CompactRiver::fill_state_shift);
    }
    void set_state(std::size_t k, State s)
    {
        flags_[k] = static_cast<std::uint8_t>((flags_[k] & ~CompactRiver::fill_state_mask) |
                                              (static_cast<int>(s) << CompactRiver::fill_state_shift));
    }

    // Known at the start: a centerline pixel that holds an altitude.
    void set_known_states(std::vector<LayerPixel>& known)
    {
        for (const Position p : river_.centerline_pixels()) {
            const std::size_t k = river_.rank(p);
            if (altitudes_[k] != no_value) {
                set_state(k, State::known_at_start);
                known.push_back({p, k, river_.neighbour_indices(p, k)});
            }
        }
    }

    void fill_next_layer(const std::vector<LayerPixel>& layer, State layer_state, std::vector<LayerPixel>& next)
    {
        const State next_state = following_state(layer_state);
        for (std::size_t s = 0; s < layer.size(); ++s) {
            if (s + prefetch_distance < layer.size())
                prefetch_around(layer[s + prefetch_distance]);
            const LayerPixel& source = layer[s];
            for (std::size_t n = 0; n < 8; ++n)
                if (source.around[n] != CompactRiver::absent)
                    grow_into(river_.neighbour_position(source.position, n), source.around[n], layer_state, next_state,
                              next);
        }
    }

private:
    // A layer is spread over the whole river, so what one pixel needs is seldom in the cache: asked
    // for while the pixels before it are worked on, it arrives in time.
    static constexpr std::size_t prefetch_distance = 16;
    void prefetch_around(const LayerPixel& source) const
    {
        for (const std::size_t k : source.around)
            if (k != CompactRiver::absent) {
                __builtin_prefetch(&flags_[k]);
                __builtin_prefetch(&altitudes_[k]);
            }
        river_.prefetch_neighbourhood(source.position);
    }

    // A river pixel not yet reached, beside a pixel in state source_state, is in the next layer.
    void grow_into(Position p, std::size_t k, State source_state, State own_state, std::vector<LayerPixel>& next)
    {
        const std::uint8_t f = flags_[k];
        if ((f & CompactRiver::river) == 0 || state(k) != State::not_reached ||
            (f & CompactRiver::on_edge & ~fillable_edge_) != 0)
            return;
        next.push_back({p, k, river_.neighbour_indices(p, k)});
        fill_from(next.back(), source_state, own_state);
    }

    // The truncated mean of the neighbours in state source_state; the sum of at most eight 32-bit
    // values is exact in 64 bits and integer division truncates toward zero.
    void fill_from(const LayerPixel& q, State source_state, State own_state)
    {
        std::int64_t sum_cm = 0;
        double carried_sum = 0.0;
        int count = 0;
        for (const std::size_t n : q.around) {
            if (n == CompactRiver::absent || state(n) != source_state)
                continue;
            ++count;
            sum_cm += altitudes_[n];
            if (!carried_.empty())
                carried_sum += carried_[n];
        }
        assert(count > 0);
        altitudes_[q.index] = static_cast<std::int32_t>(sum_cm / count);
        if (!carried_.empty())
            carried_[q.index] = carried_sum / count;
        set_state(q.index, own_state);
    }

    CompactRiver& river_;
    std::span<std::uint8_t> flags_;
    std::span<std::int32_t> altitudes_;
    std::span<double> carried_;
    std::uint8_t fillable_edge_;
};

}  // namespace

RiverFillOutcome fill_river(CompactRiver& river, const RiverFillOptions& options, std::span<double> carried,
                            const std::function<void(std::int64_t)>& progress)
{
    assert(carried.empty() || carried.size() == river.held_pixels());
    RiverFillOutcome outcome;
    Layers layers(river, options, carried);
    std::vector<LayerPixel> layer;
    layers.set_known_states(layer);
    // Without the edges, a raster under 3 x 3 has no pixel to fill.
    if (!options.fill_edges && (river.lines() < 3 || river.columns() < 3))
        return outcome;

    std::vector<LayerPixel> next;
    State layer_state = State::known_at_start;
    for (;;) {
        next.clear();
        layers.fill_next_layer(layer, layer_state, next);
        if (next.empty())
            break;
        layer.swap(next);
        layer_state = following_state(layer_state);
        ++outcome.passes;
        outcome.filled += static_cast<std::int64_t>(layer.size());
        if (progress)
            progress(outcome.filled);
    }
    return outcome;
}

}  // namespace talvane
