// On clean chains, the network walk with only the two ends as gauges and a constant step per
// pixel values the centerline exactly as the chain walk does, from either end. On scattered
// centerlines, its route is as long as the shortest path over every step and every gap listed
// pair by pair, and a gap wider than the raster joins every piece to every other.
#include "network_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "grids.h"
#include "random_draw.h"
#include "river_generator.h"
#include "walk.h"

namespace talvane {
namespace {

using test::Draw;

TEST(NetworkWalkProperty, TwoGaugesGiveTheChainWalksAltitudes)
{
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        Draw d(seed);
        const test::RiverShape shape{4, 0, 0, 0, 0};
        const int lines = 32 + d.below(40);
        const int columns = 16 + d.below(300);
        test::SyntheticRiver river = test::make_river(lines, columns, shape, seed);
        // Altitudes with any number of decimals, so the steps are rarely exact; both walks hold the
        // two levels exactly at the ends.
        const double lower_m = (d.below(2000000) - 1000000) / 997.0;
        const double upper_m = lower_m + d.below(500000) / 991.0;
        const bool from_first_column = d.chance(50);
        const LineColumn first{river.start_line, river.start_column};
        const LineColumn last{river.end_line, river.end_column};
        const LineColumn start = from_first_column ? first : last;
        const LineColumn end = from_first_column ? last : first;

        const std::vector<LineColumn> pixels = pixels_at_one(river.centerline.view());
        const auto result = walk_network({pixels, {start, lower_m}, {end, upper_m}, {}});
        ASSERT_TRUE(std::holds_alternative<NetworkWalk>(result));
        const auto& network = std::get<NetworkWalk>(result);
        Raster<int> by_network(lines, columns, no_value);
        for (std::size_t p = 0; p < pixels.size(); ++p)
            by_network(pixels[p].line, pixels[p].column) = network.pixels[p].altitude_cm.value();

        Raster<int> by_chain(lines, columns);
        const int capacity = static_cast<int>(pixels.size()) + 1;
        std::vector<int> path_lines(static_cast<std::size_t>(capacity)), path_columns(path_lines.size());
        std::vector<double> path_altitudes(path_lines.size());
        const TraceOutcome chain =
            trace_centerline(river.centerline.grid(), {}, by_chain.grid(), {},
                             {start.line, start.column, lower_m, upper_m, true},
                             {path_lines.data(), path_columns.data(), path_altitudes.data(), capacity});
        ASSERT_FALSE(chain.dead_end);
        EXPECT_EQ(by_network.cells(), by_chain.cells());
        EXPECT_EQ(network.facts.route_pixels, static_cast<int>(pixels.size()));
    }
}


double straight(LineColumn a, LineColumn b)
{
    const double dl = a.line - b.line;
    const double dc = a.column - b.column;
    return std::sqrt(dl * dl + dc * dc);
}

// The shortest paths from a pixel over every 8-neighbour step and every gap of at most max_gap
// between pixels of different 8-connected pieces, each pair looked at in turn.
std::vector<double> shortest_over_every_pair(const std::vector<LineColumn>& pixels, double max_gap, std::size_t from)
{
    const std::size_t n = pixels.size();
    const auto touch = [&](std::size_t a, std::size_t b) {
        return std::abs(pixels[a].line - pixels[b].line) <= 1 && std::abs(pixels[a].column - pixels[b].column) <= 1;
    };
    std::vector<std::size_t> piece(n);
    std::iota(piece.begin(), piece.end(), 0);
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b)
                if (touch(a, b) && piece[b] < piece[a]) {
                    piece[a] = piece[b];
                    merged = true;
                }
    }
    std::vector<double> distance(n, std::numeric_limits<double>::infinity());
    std::vector<bool> settled(n, false);
    distance[from] = 0.0;
    for (;;) {
        std::size_t p = n;
        for (std::size_t q = 0; q < n; ++q)
            if (!settled[q] && distance[q] < std::numeric_limits<double>::infinity() &&
                (p == n || distance[q] < distance[p]))
                p = q;
        if (p == n)
            return distance;
        settled[p] = true;
        for (std::size_t q = 0; q < n; ++q) {
            const double width = straight(pixels[p], pixels[q]);
            if (q != p && (touch(p, q) || (piece[p] != piece[q] && width <= max_gap)))
                distance[q] = std::min(distance[q], distance[p] + width);
        }
    }
}

TEST(NetworkWalkProperty, TheRouteIsTheShortestPathOverEveryGap)
{
    const double gaps[] = {2.0, 2.5, 3.0, 4.5, 8.0, 20.0, 1e12};
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        Draw d(seed);
        const int lines = 4 + d.below(24);
        const int columns = 4 + d.below(24);
        // Scattered pixels, and a few wandering lines broken here and there.
        Raster<unsigned char> raster(lines, columns, 0);
        const int scatter = d.below(20);
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < columns; ++j)
                raster(i, j) = d.chance(scatter) ? 1 : 0;
        for (int line = d.below(3); line > 0; --line)
            for (int i = d.below(lines), j = 0; j < columns; ++j) {
                raster(i, j) = d.chance(85) ? 1 : 0;
                i = std::clamp(i + d.from(-1, 1), 0, lines - 1);
            }
        const std::vector<LineColumn> pixels = pixels_at_one(raster.view());
        if (pixels.size() < 2)
            continue;
        const std::size_t start = static_cast<std::size_t>(d.below(static_cast<int>(pixels.size())));
        const double max_gap = gaps[d.below(7)];
        const std::vector<double> expected = shortest_over_every_pair(pixels, max_gap, start);
        for (int walk = 0; walk < 6; ++walk) {
            const std::size_t end = static_cast<std::size_t>(d.below(static_cast<int>(pixels.size())));
            if (end == start)
                continue;
            const auto result = walk_network(
                {pixels, {pixels[start], 10.0}, {pixels[end], 20.0}, {}, max_gap, Interpolation::distance});
            if (expected[end] == std::numeric_limits<double>::infinity()) {
                ASSERT_TRUE(std::holds_alternative<NetworkWalkError>(result));
                EXPECT_TRUE(std::holds_alternative<EndUnreachable>(std::get<NetworkWalkError>(result)));
                continue;
            }
            ASSERT_TRUE(std::holds_alternative<NetworkWalk>(result));
            EXPECT_EQ(std::get<NetworkWalk>(result).facts.route_length, expected[end]);
        }
    }
}

TEST(NetworkWalkProperty, AGapWiderThanTheRasterJoinsEveryPixelToEveryOther)
{
    // 10,000 pixels, no two touching: as many pieces, and some 50 million pairs a gap joins.
    Raster<unsigned char> raster(200, 200, 0);
    for (int i = 0; i < 200; i += 2)
        for (int j = 0; j < 200; j += 2)
            raster(i, j) = 1;
    const std::vector<LineColumn> pixels = pixels_at_one(raster.view());
    const auto result = walk_network({pixels, {{0, 198}, 10.0}, {{198, 0}, 20.0}, {}, 1e12, Interpolation::distance});
    ASSERT_TRUE(std::holds_alternative<NetworkWalk>(result));
    const NetworkFacts& facts = std::get<NetworkWalk>(result).facts;
    EXPECT_EQ(facts.unreached_pixels, 0);
    EXPECT_NEAR(facts.route_length, 198.0 * std::sqrt(2.0), 1e-9);
    // Every pixel but the start hangs from the one before it by a gap.
    EXPECT_EQ(facts.gaps.size(), pixels.size() - 1);
}

}  // namespace
}  // namespace talvane
