// A pixel filled in pass k lies k steps from the known pixels and takes its mean from the pixels
// filled in pass k-1 only, so the fill grows one layer at a time from the layer before it, and
// each layer's state tells it from the next. One sweep over a layer gives each of its pixels its
// mean and, while that pixel's neighbours are at hand, puts those not reached yet in the next
// layer; the memory a pixel needs is asked for two steps ahead of its turn. A pixel's mean depends
// on its layer alone, never on the order within it, so a large layer is shared among threads and
// the results stay the same to the bit.
#include "river_fill.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace talvane {

namespace {

using Position = CompactRiver::Position;
using State = RiverFillState;

// A pixel of a layer with its neighbours, found once when its turn comes and used for its mean
// and for the pixels it reaches.
using LayerPixel = FilledPixel;

// Waits until value is no longer old and returns it: a short spin first, as the next layer
// follows soon, then asleep, as the machine may be shared; at once asleep without spin.
template <class T>
T wait_past(const std::atomic<T>& value, T old, bool spin_first = true)
{
    for (int spin = 0; spin_first && spin < 4096; ++spin) {
        const T now = value.load(std::memory_order_acquire);
        if (now != old)
            return now;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    for (;;) {
        value.wait(old, std::memory_order_acquire);
        const T now = value.load(std::memory_order_acquire);
        if (now != old)
            return now;
    }
}

// Threads made once for a fill, each of which takes a share of a large layer; the calling thread
// takes the first share.
class Crew {
public:
    explicit Crew(int threads)
    {
        try {
            for (int share = 1; share < std::min<int>(threads, share_mask); ++share)
                workers_.emplace_back([this, share] { work(share); });
        } catch (const std::system_error&) {
            refused();
        } catch (const std::bad_alloc&) {
            refused();  // not even the memory to start one more
        }
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() { keep(0); }

    int shares() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls task(share) for shares 0 to shares - 1 at once and returns when all are done; rethrows
    // what a share threw. Precondition: 1 <= shares <= shares().
    template <class Task>
    void run(const Task& task, int shares)
    {
        task_ = [](const void* context, int share) { (*static_cast<const Task*>(context))(share); };
        task_context_ = &task;
        running_.store(shares - 1, std::memory_order_relaxed);
        start(shares);
        call(0);
        for (int running = running_.load(std::memory_order_acquire); running != 0;)
            running = wait_past(running_, running);
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    // The system gives no more threads, most often for want of memory, and the stacks of those it
    // gave hold the last of it: half of them go, so that the fill and the writer have room.
    void refused() { keep(static_cast<int>(workers_.size()) / 2); }

    // The workers past the first kept leave.
    void keep(int kept)
    {
        kept_.store(kept + 1, std::memory_order_relaxed);
        start(0);
        for (auto w = static_cast<std::size_t>(kept); w < workers_.size(); ++w)
            workers_[w].join();
        workers_.resize(static_cast<std::size_t>(kept));
    }

    // The shares travel with the task's number, so that a worker still waking from a task it sat
    // out never takes the next task's shares for that one's.
    void start(int shares)
    {
        generation_.store((generation_.load(std::memory_order_relaxed) | share_mask) + 1 +
                              static_cast<std::uint64_t>(shares),
                          std::memory_order_release);
        generation_.notify_all();
    }

    void call(int share)
    {
        try {
            task_(task_context_, share);
        } catch (...) {
            const std::lock_guard lock(error_mutex_);
            if (!error_)
                error_ = std::current_exception();
        }
    }

    // A worker that sat a task out sleeps through to the next: the layers after a small one are
    // small too, and its spinning would take a core another program may want.
    void work(int share)
    {
        bool sat_out = false;
        for (std::uint64_t seen = 0;;) {
            seen = wait_past(generation_, seen, !sat_out);
            if (share >= kept_.load(std::memory_order_relaxed))
                return;
            sat_out = static_cast<std::uint64_t>(share) >= (seen & share_mask);
            if (sat_out)
                continue;
            call(share);
            if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1)
                running_.notify_one();
        }
    }

    std::vector<std::thread> workers_;
    static constexpr std::uint64_t share_mask = 0xffff;
    // Above the low 16 bits, one more for each task and to stop; in them, the task's shares: the
    // workers past them sit it out.
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> running_{0};  // workers not done with the task yet
    std::atomic<int> kept_{static_cast<int>(share_mask)};  // shares below it stay
    void (*task_)(const void*, int) = nullptr;
    const void* task_context_ = nullptr;
    std::mutex error_mutex_;
    std::exception_ptr error_;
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

// Beside the state, in the fill's bits of the flags: in the next layer, reached but not filled
// yet. The layer two before it has the same state.
constexpr int reached_only = 4;

class Layers {
public:
    Layers(CompactRiver& river, const RiverFillOptions& options, std::span<double> carried)
        : river_(river), flags_(river.flags()), altitudes_(river.altitudes()), carried_(carried),
          unreached_mask_(static_cast<std::uint8_t>(CompactRiver::river | CompactRiver::fill_state_mask |
                                                    (options.fill_edges ? 0 : CompactRiver::on_edge))),
          split_from_(std::max<std::size_t>(1, options.split_from))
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
        fill_part<false>(layer, 0, layer.size, before_state, layer_state, next);
    }

    // The same, each thread of crew filling a share of layer and listing the pixels it reaches
    // on its own; next is their lists one after the other.
    void fill_shared(Crew& crew, Layer& layer, State before_state, State layer_state, Layer& next)
    {
        // About split_from pixels a share, two at least: a layer waits for its slowest share, and
        // each thread more is one more that another program may hold up.
        const std::size_t shares =
            std::min(static_cast<std::size_t>(crew.shares()), std::max<std::size_t>(2, layer.size / split_from_));
        parts_.resize(shares);
        const auto fill_share = [&](int share) {
            const auto s = static_cast<std::size_t>(share);
            fill_part<true>(layer, layer.size * s / shares, layer.size * (s + 1) / shares, before_state, layer_state,
                            parts_[s].layer);
        };
        crew.run(fill_share, static_cast<int>(shares));
        std::vector<std::size_t> starts(shares + 1, 0);
        for (std::size_t s = 0; s < shares; ++s)
            starts[s + 1] = starts[s] + parts_[s].layer.size;
        if (next.pixels.size() < starts[shares])
            next.pixels.resize(std::max(starts[shares], 2 * next.pixels.size()));
        next.size = starts[shares];
        const auto gather = [&](int share) {
            const Layer& part = parts_[static_cast<std::size_t>(share)].layer;
            std::copy_n(part.pixels.begin(), part.size, next.pixels.begin() + static_cast<std::ptrdiff_t>(starts[static_cast<std::size_t>(share)]));
        };
        crew.run(gather, static_cast<int>(shares));
    }

private:
    // Asked for this many pixels ahead of their turn, the memory they need arrives in time.
    static constexpr std::size_t prefetch_distance = 16;

    // Fills the pixels of layer from begin to end; shared: other threads fill the rest of the
    // layer at the same time.
    template <bool shared>
    void fill_part(Layer& layer, std::size_t begin, std::size_t end, State before_state, State layer_state,
                   Layer& next)
    {
        const State next_state = following_state(layer_state);
        next.size = 0;
        // Three steps apart: the bits and ranks asked for, then the neighbours found and their
        // flags and altitudes asked for, then the mean and the next layer.
        for (std::size_t t = begin; t < std::min(end, begin + prefetch_distance); ++t)
            find_neighbours(layer.pixels[t]);
        for (std::size_t t = begin + prefetch_distance; t < std::min(end, begin + 2 * prefetch_distance); ++t)
            river_.prefetch_neighbourhood(layer.pixels[t].position);
        for (std::size_t t = begin; t < end; ++t) {
            if (t + 2 * prefetch_distance < end)
                river_.prefetch_neighbourhood(layer.pixels[t + 2 * prefetch_distance].position);
            if (t + prefetch_distance < end)
                find_neighbours(layer.pixels[t + prefetch_distance]);
            LayerPixel& q = layer.pixels[t];
            const std::array<std::size_t, 8> around = q.around.indices(q.index);
            give_mean<shared>(q, around, static_cast<int>(before_state));
            set_state<shared>(q.index, static_cast<int>(layer_state));
            reach_from<shared>(q, around, next_state, next);
        }
    }

    // Flags other threads may read or reach while a layer is shared go through atomic_ref. A
    // pixel in the state before the layer's is final until the layer is done; the layer's own
    // and the next layer's pixels are in other states whenever they are read.
    template <bool shared>
    std::uint8_t flags_of(std::size_t k) const
    {
        if constexpr (shared)
            return std::atomic_ref<std::uint8_t>(flags_[k]).load(std::memory_order_relaxed);
        else
            return flags_[k];
    }
    template <bool shared>
    void set_flags(std::size_t k, std::uint8_t f)
    {
        if constexpr (shared)
            std::atomic_ref<std::uint8_t>(flags_[k]).store(f, std::memory_order_relaxed);
        else
            flags_[k] = f;
    }
    // Adds reached to pixel k, whose flags were f, unreached; false when another thread reached
    // it first.
    template <bool shared>
    bool reach(std::size_t k, std::uint8_t f, std::uint8_t reached)
    {
        if constexpr (shared) {
            const std::uint8_t before = std::atomic_ref<std::uint8_t>(flags_[k]).fetch_or(reached, std::memory_order_relaxed);
            return (before & unreached_mask_) == CompactRiver::river;
        } else {
            flags_[k] = static_cast<std::uint8_t>(f | reached);
            return true;
        }
    }

    template <bool shared>
    int state(std::size_t k) const
    {
        return (flags_of<shared>(k) & CompactRiver::fill_state_mask) >> CompactRiver::fill_state_shift;
    }
    template <bool shared = false>
    void set_state(std::size_t k, int s)
    {
        set_flags<shared>(k, static_cast<std::uint8_t>((flags_of<shared>(k) & ~CompactRiver::fill_state_mask) |
                                                       (s << CompactRiver::fill_state_shift)));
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
            if (!carried_.empty())
                __builtin_prefetch(&carried_[k]);
        }
    }

    // The river pixels beside source not reached yet go to the end of next, reached only.
    template <bool shared = false>
    void reach_from(const LayerPixel& source, const std::array<std::size_t, 8>& around, State next_state, Layer& next)
    {
        if (next.pixels.size() < next.size + 8)
            next.pixels.resize(2 * next.pixels.size() + 8);
        const auto reached = static_cast<std::uint8_t>((static_cast<int>(next_state) | reached_only)
                                                       << CompactRiver::fill_state_shift);
        for (std::size_t n = 0; n < 8; ++n) {
            const std::size_t k = neighbour_or_self(source, around, n);
            const std::uint8_t f = flags_of<shared>(k);
            if ((f & unreached_mask_) == CompactRiver::river && reach<shared>(k, f, reached)) {
                LayerPixel& target = next.pixels[next.size++];
                target.position = river_.neighbour_position(source.position, n);
                target.index = k;
            }
        }
    }

    // The truncated mean of q's neighbours in before_state; the sum of at most eight 32-bit values
    // is exact in 64 bits and integer division truncates toward zero. The carried values are
    // summed in the order of the neighbours, as the pass-by-pass fill does.
    template <bool shared>
    void give_mean(LayerPixel& q, const std::array<std::size_t, 8>& around, int before_state)
    {
        const bool carrying = !carried_.empty();
        std::int64_t sum_cm = 0;
        double carried_sum = 0.0;
        int count = 0;
        for (std::size_t n = 0; n < 8; ++n) {
            const std::size_t k = neighbour_or_self(q, around, n);
            if (state<shared>(k) == before_state) {
                sum_cm += altitudes_[k];
                if (carrying)
                    carried_sum += carried_[k];
                ++count;
            }
        }
        assert(count > 0);
        q.altitude_cm = static_cast<std::int32_t>(sum_cm / count);
        altitudes_[q.index] = q.altitude_cm;
        if (carrying)
            carried_[q.index] = carried_sum / count;
    }

    CompactRiver& river_;
    std::span<std::uint8_t> flags_;
    std::span<std::int32_t> altitudes_;
    std::span<double> carried_;
    std::uint8_t unreached_mask_;  // the flags of a river pixel the fill may reach, but has not
    std::size_t split_from_;
    // Of the next layer, one for each share of a shared layer, each on cache lines of its own: the
    // sizes grow at every pixel reached.
    struct alignas(64) Part {
        Layer layer;
    };
    std::vector<Part> parts_;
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
    std::optional<Crew> crew;  // made for the first large layer
    State before_state = State::known_at_start;
    State layer_state = State::filled_odd_pass;
    while (next.size != 0) {
        std::swap(layer, next);
        // No layer holds more than the river: a share for every split_from of it at most.
        if (options.threads > 1 && layer.size >= options.split_from && !crew)
            crew.emplace(static_cast<int>(std::min<std::size_t>(
                static_cast<std::size_t>(options.threads), std::max<std::size_t>(2, river.held_pixels() / options.split_from))));
        if (crew && crew->shares() > 1 && layer.size >= options.split_from)
            layers.fill_shared(*crew, layer, before_state, layer_state, next);
        else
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
