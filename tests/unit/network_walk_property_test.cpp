// On clean chains, the network walk with only the two ends as gauges and a constant step per
// pixel values the centerline exactly as the chain walk does, from either end.
#include "network_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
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
        // Altitudes with any number of decimals, so the steps are rarely exact.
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
            trace_centerline(river.centerline.grid(), {}, by_chain.grid(), {}, {start.line, start.column, lower_m, upper_m},
                             {path_lines.data(), path_columns.data(), path_altitudes.data(), capacity});
        ASSERT_FALSE(chain.dead_end);
        EXPECT_EQ(by_network.cells(), by_chain.cells());
        EXPECT_EQ(network.facts.route_pixels, static_cast<int>(pixels.size()));
    }
}

}  // namespace
}  // namespace talvane
