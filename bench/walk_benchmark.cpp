// The network walk on synthetic rivers whose centerlines are broken as real ones are (staircases,
// gaps, tributary forks), from 1 to 64 megapixels: its time per centerline pixel should stay flat.
// With a gap as wide as the raster (wide_gap:1), every piece may join every other: the pairs are
// never listed, so memory stays in proportion to the centerline. The worst case for the gaps: a
// pixel on every other line and column, each a piece of its own and in line with many others,
// every one joined to every other across the raster.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <variant>
#include <vector>

#include "network_walk.h"
#include "river_generator.h"

namespace talvane::bench {

using test::make_river;
using test::RiverShape;
using test::shape_for;
using test::SyntheticRiver;

namespace {

struct BrokenRiver {
    int side = 0;
    SyntheticRiver river;
    std::vector<LineColumn> centerline;
};

// Only the latest river is kept.
const BrokenRiver& broken_river(int side)
{
    static std::unique_ptr<BrokenRiver> latest;
    if (latest && latest->side == side)
        return *latest;
    latest.reset();
    RiverShape shape = shape_for(side, side);
    shape.broken_centerline = true;
    latest = std::make_unique<BrokenRiver>(BrokenRiver{side, make_river(side, side, shape, 7), {}});
    latest->centerline = pixels_at_one(latest->river.centerline.view());
    return *latest;
}

void network_walk(benchmark::State& state)
{
    const BrokenRiver& b = broken_river(static_cast<int>(state.range(0)));
    const SyntheticRiver& r = b.river;
    const NetworkWalkInput input{b.centerline,
                                 {{r.start_line, r.start_column}, r.start_altitude_m},
                                 {{r.end_line, r.end_column}, r.end_altitude_m},
                                 {},
                                 state.range(1) == 0 ? std::ceil(r.breaks.widest_gap) : static_cast<double>(b.side),
                                 Interpolation::distance};
    const NetworkWalk* met = nullptr;
    std::variant<NetworkWalk, NetworkWalkError> walk;
    for (auto _ : state) {
        walk = walk_network(input);
        met = std::get_if<NetworkWalk>(&walk);
        if (met == nullptr)
            state.SkipWithError("the walk did not reach the end");
        benchmark::DoNotOptimize(walk);
    }
    const auto pixels = static_cast<double>(b.centerline.size());
    state.counters["centerline_pixels"] = pixels;
    if (met != nullptr) {
        // What the walk met against what the river was given.
        state.counters["unreached"] = met->facts.unreached_pixels;
        state.counters["staircases"] = met->facts.staircase_pixels;
        state.counters["staircases_given"] = r.breaks.staircase_corners;
        state.counters["gaps"] = static_cast<double>(met->facts.gaps.size());
        state.counters["gaps_given"] = r.breaks.gaps;
        state.counters["branches"] = static_cast<double>(met->facts.branches.size());
        state.counters["beside_threads"] = met->facts.beside_threads;
    }
    state.counters["per_centerline_pixel"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A pixel on every other line and column of a raster of side lines and columns, walked from one
// corner to the other across a gap wider than its diagonal.
void scattered_across_gap(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    std::vector<LineColumn> pixels;
    for (int i = 0; i < side; i += 2)
        for (int j = 0; j < side; j += 2)
            pixels.push_back({i, j});
    const LineColumn far_corner{(side - 1) / 2 * 2, (side - 1) / 2 * 2};
    const NetworkWalkInput input{pixels, {{0, 0}, 10.0}, {far_corner, 20.0}, {}, 2.0 * side, Interpolation::distance};
    std::variant<NetworkWalk, NetworkWalkError> walk;
    for (auto _ : state) {
        walk = walk_network(input);
        if (!std::holds_alternative<NetworkWalk>(walk))
            state.SkipWithError("the walk did not reach the end");
        benchmark::DoNotOptimize(walk);
    }
    const auto count = static_cast<double>(pixels.size());
    state.counters["centerline_pixels"] = count;
    state.counters["per_centerline_pixel"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(scattered_across_gap)->ArgName("side")->Arg(500)->Arg(1000)->Arg(2000)->Arg(2828)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(network_walk)->ArgNames({"side", "wide_gap"})
    ->Args({1024, 0})->Args({2048, 0})->Args({4096, 0})->Args({8192, 0})
    ->Args({1024, 1})->Args({2048, 1})->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace talvane::bench

BENCHMARK_MAIN();
