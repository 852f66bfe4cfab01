// The linear fill against the pass-by-pass propagation on synthetic rivers of 1 to 64 megapixels,
// and both on one size with longer and longer tributaries, so more and more passes; the linear
// fill on the compact river, as talvane-batch runs it, on the same sizes, with and without telling
// which strips of the result it has made final, and on 1 to 8 threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "compact_river.h"
#include "fill.h"
#include "linear_fill.h"
#include "pending_strips.h"
#include "river_fill.h"
#include "river_generator.h"
#include "walk.h"

namespace talvane::bench {

using test::make_river;
using test::RiverShape;
using test::shape_for;
using test::SyntheticRiver;

namespace {

// A river whose centerline has been walked: the fill's inputs, built outside the timing.
struct WalkedRiver {
    int side = 0;
    int tributary_length = 0;
    SyntheticRiver river;
    Raster<int> walked;  // the walk's altitudes, no_value elsewhere
    std::int64_t river_pixels = 0;
};

// A given tributary length comes without braids, so the tributaries alone set the number of passes.
RiverShape shape(int side, int tributary_length)
{
    RiverShape s = shape_for(side, side);
    if (tributary_length > 0) {
        s.tributary_length = tributary_length;
        s.braids = 0;
    }
    return s;
}

// Only the latest river is kept: the largest ones take most of a gigabyte.
const WalkedRiver& walked_river(const benchmark::State& state)
{
    const auto side = static_cast<int>(state.range(0));
    const auto tributary_length = static_cast<int>(state.range(1));
    static std::unique_ptr<WalkedRiver> latest;
    if (latest && latest->side == side && latest->tributary_length == tributary_length)
        return *latest;
    latest.reset();
    latest = std::make_unique<WalkedRiver>(WalkedRiver{side, tributary_length,
                                                       make_river(side, side, shape(side, tributary_length), 7),
                                                       Raster<int>(side, side)});
    SyntheticRiver& r = latest->river;
    latest->river_pixels = std::count(r.mask.cells().begin(), r.mask.cells().end(), 1);
    OwnedPath owned(count_centerline_pixels(r.centerline.view()));
    const Path path = owned.path();
    const TraceOutcome walk =
        trace_centerline(r.centerline.grid(), {}, latest->walked.grid(), {},
                         {r.start_line, r.start_column, r.start_altitude_m, r.end_altitude_m}, path);
    unmark_path(r.centerline.grid(), path, walk.points_reached, 1);
    return *latest;
}

template <class T>
void copy_cells(Raster<T>& to, const Raster<T>& from)
{
    std::copy(from.cells().begin(), from.cells().end(), to.cells().begin());
}

// Time per pixel and per river pixel, so sizes and shapes compare.
void report(benchmark::State& state, const WalkedRiver& w, std::int64_t passes)
{
    const auto per = [](std::int64_t count) {
        return benchmark::Counter(static_cast<double>(count),
                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    };
    const auto pixels = static_cast<std::int64_t>(w.river.mask.cells().size());
    state.counters["megapixels"] = static_cast<double>(pixels) / 1e6;
    state.counters["river_share"] = static_cast<double>(w.river_pixels) / static_cast<double>(pixels);
    state.counters["passes"] = static_cast<double>(passes);
    state.counters["per_pixel"] = per(pixels);
    state.counters["per_river_pixel"] = per(w.river_pixels);
}

void linear_fill(benchmark::State& state)
{
    const WalkedRiver& w = walked_river(state);
    Raster<unsigned char> flags(w.side, w.side);
    Raster<int> altitude(w.side, w.side);
    LinearFillOutcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        copy_cells(flags, w.river.centerline);
        copy_cells(altitude, w.walked);
        state.ResumeTiming();
        outcome = fill_linear(w.river.mask.view(), flags.grid(), altitude.grid());
        benchmark::DoNotOptimize(altitude.cells().data());
    }
    report(state, w, outcome.passes);
}

// A raster in memory as the compact river reads it.
class RasterSource : public LineSource {
public:
    explicit RasterSource(const Raster<unsigned char>& raster) : raster_(raster) {}
    int lines() const override { return raster_.lines(); }
    int columns() const override { return raster_.columns(); }
    int preferred_strip_lines() const override { return 1; }
    void read(int first_line, int line_count, std::uint8_t* out) override
    {
        const auto begin = raster_.cells().begin() + static_cast<std::ptrdiff_t>(first_line) * raster_.columns();
        std::copy(begin, begin + static_cast<std::ptrdiff_t>(line_count) * raster_.columns(), out);
    }
    bool reads_in_any_order() const override { return true; }

private:
    const Raster<unsigned char>& raster_;
};

// The river read and given the walk's altitudes outside the timing, and let go outside it too.
// counting_strips: the fill also tells which strips of the result it has made final, as
// talvane-batch does when it writes the result beside the fill, the counting before it included.
template <bool counting_strips>
void compact_fill(benchmark::State& state, int threads = 1)
{
    const WalkedRiver& w = walked_river(state);
    std::unique_ptr<CompactRiver> river;
    RiverFillOutcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        river.reset();
        RasterSource mask(w.river.mask), centerline(w.river.centerline);
        river = std::make_unique<CompactRiver>(mask, centerline, w.river.start_line, w.river.start_column, 4);
        for (const CompactRiver::Position p : river->centerline_pixels())
            river->altitudes()[river->rank(p)] = w.walked.cells()[p];
        state.ResumeTiming();
        if constexpr (counting_strips) {
            PendingStrips pending(*river, {}, std::max(1, static_cast<int>(strip_bytes / 4) / w.side));
            std::vector<int> final_strips = pending.final_at_start();
            outcome = fill_river(*river, {false, threads}, {}, [&](std::span<const FilledPixel> layer, std::int64_t) {
                pending.take_layer(layer, final_strips);
            });
            benchmark::DoNotOptimize(final_strips.data());
        } else {
            outcome = fill_river(*river, {false, threads});
        }
        benchmark::DoNotOptimize(river->altitudes().data());
    }
    report(state, w, outcome.passes);
}
void river_fill(benchmark::State& state) { compact_fill<false>(state); }
void river_fill_counting_strips(benchmark::State& state) { compact_fill<true>(state); }
void river_fill_on_threads(benchmark::State& state) { compact_fill<false>(state, static_cast<int>(state.range(2))); }

void pass_by_pass_fill(benchmark::State& state)
{
    const WalkedRiver& w = walked_river(state);
    Raster<unsigned char> known(w.side, w.side), known_prov(w.side, w.side);
    Raster<int> altitude(w.side, w.side), altitude_prov(w.side, w.side);
    int passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copy_cells(altitude, w.walked);
        state.ResumeTiming();
        passes = propagate_means({w.river.mask.view(), w.river.centerline.view(), known.grid(), known_prov.grid(),
                                  altitude.grid(), altitude_prov.grid()});
        benchmark::DoNotOptimize(altitude.cells().data());
    }
    report(state, w, passes);
}

// Side of a square raster (1, 4, 16 and 64 megapixels) and the tributaries' length; 0 lets the
// length grow with the side.
BENCHMARK(linear_fill)->ArgNames({"side", "tributary"})->Args({1024, 0})->Args({2048, 0})->Args({4096, 0})
    ->Args({8192, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(river_fill)->ArgNames({"side", "tributary"})->Args({1024, 0})->Args({2048, 0})->Args({4096, 0})
    ->Args({8192, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(river_fill_counting_strips)->ArgNames({"side", "tributary"})->Args({1024, 0})->Args({2048, 0})
    ->Args({4096, 0})->Args({8192, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pass_by_pass_fill)->ArgNames({"side", "tributary"})->Args({1024, 0})->Args({2048, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// The large layers shared among threads.
BENCHMARK(river_fill_on_threads)->ArgNames({"side", "tributary", "threads"})->ArgsProduct({{4096, 8192}, {0}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// One size, more and more passes.
void by_passes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"side", "tributary"});
    for (const int length : {16, 64, 256, 450})
        b->Args({1024, length});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(linear_fill)->Name("linear_fill_by_passes")->Apply(by_passes);
BENCHMARK(pass_by_pass_fill)->Name("pass_by_pass_fill_by_passes")->Apply(by_passes);

}  // namespace

}  // namespace talvane::bench

BENCHMARK_MAIN();
