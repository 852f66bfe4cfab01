// From a DEM and a mask to the water surface, on a generated valley whose water is known: the
// derived centerline against the valley's middle, the levels from it and from a map's line that
// strays over the banks, the bridge, the REM and the depth, and the inverse-distance spread of
// the samples under the map's line that the REM beats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "cross_sections.h"
#include "derived_centerline.h"
#include "distance_transform.h"
#include "network_levels.h"
#include "network_walk.h"
#include "relief.h"
#include "river_generator.h"
#include "water_surface.h"

namespace talvane {
namespace {

constexpr float none = std::numeric_limits<float>::quiet_NaN();
constexpr int lines = 120, columns = 400;

struct Levels {
    std::vector<LineColumn> centerline;
    std::vector<double> level_m;  // per centerline pixel
};

// The centerline walked as a network from its first column to its last, its cross-sections
// sampled at the lower quarter, and the samples fitted over 31 pixels.
Levels levels_along(const test::SyntheticValley& v, const Raster<unsigned char>& line)
{
    Levels levels{pixels_at_one(line.view()), {}};
    LineColumn start{}, end{};
    for (const LineColumn p : levels.centerline) {
        if (p.column == 0)
            start = p;
        if (p.column == columns - 1)
            end = p;
    }
    NetworkWalkInput input{levels.centerline, {start, 0.0}, {end, 0.0}, {}, 0.0, Interpolation::distance, false};
    const auto walked = walk_network(input);
    EXPECT_TRUE(std::holds_alternative<NetworkWalk>(walked));
    const NetworkWalk& walk = std::get<NetworkWalk>(walked);
    const Raster<std::int32_t> sections = assign_cross_sections(v.mask.view(), levels.centerline);
    const std::vector<double> samples =
        sample_cross_sections(sections.view(), v.dem.view(), levels.centerline.size(), 0.25);
    levels.level_m = fit_network_levels({&walk, levels.centerline, samples, {}, 31.0}).level_m;
    return levels;
}

double worst_level_error(const test::SyntheticValley& v, const Levels& levels)
{
    double worst = 0.0;
    for (std::size_t k = 0; k < levels.centerline.size(); ++k) {
        const auto column = static_cast<std::size_t>(levels.centerline[k].column);
        worst = std::max(worst, std::abs(levels.level_m[k] - v.water_m[column]));
    }
    return worst;
}

// The water surface of the river from its centerline's levels, then over the DEM's pixels.
Raster<float> surface_from(const test::SyntheticValley& v, const Levels& levels,
                           SurfaceBeyond how = SurfaceBeyond::fill, double reach = std::numeric_limits<double>::infinity())
{
    Raster<float> surface(lines, columns, none);
    for (std::size_t k = 0; k < levels.centerline.size(); ++k)
        surface(levels.centerline[k].line, levels.centerline[k].column) = static_cast<float>(levels.level_m[k]);
    Raster<unsigned char> river(v.mask);
    continue_surface(surface.grid(), river.grid());
    SurfaceInput input{v.mask.view(), v.dem.view(), reach, how, 8, levels.centerline, levels.level_m};
    carry_surface(surface.grid(), input);
    return surface;
}

struct SurfaceErrors {
    double river_rms = 0.0, river_worst = 0.0;  // the depth's
    double beyond_rms = 0.0;                    // the REM's off the river, within 20 pixels of it
};

// Far from a meandering river, which column's water is a pixel's own is a matter of choice.
constexpr float near_river = 20.0f;

SurfaceErrors errors_of(const test::SyntheticValley& v, const Raster<float>& surface)
{
    const Raster<float> from_river = distance_to_nearest(v.mask.view(), DistanceTarget::nonzero);
    SurfaceErrors e;
    double river_squares = 0.0, beyond_squares = 0.0;
    int river = 0, beyond = 0;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            if (std::isnan(v.dem(i, j)))
                continue;
            // REM and depth are the DEM less the surface or the other way: their errors are the surface's.
            const double error = surface(i, j) - v.water_m[static_cast<std::size_t>(j)];
            if (v.mask(i, j) != 0) {
                river_squares += error * error;
                e.river_worst = std::max(e.river_worst, std::abs(error));
                ++river;
            } else if (from_river(i, j) <= near_river) {
                beyond_squares += error * error;
                ++beyond;
            }
        }
    e.river_rms = std::sqrt(river_squares / river);
    e.beyond_rms = std::sqrt(beyond_squares / beyond);
    return e;
}

TEST(Valley, DerivedCenterlineFollowsTheMiddle)
{
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const test::SyntheticValley v = test::make_valley(lines, columns, seed);
        const Raster<float> bank = distance_to_bank(v.mask.view());
        const LineColumn start{v.middle_line.front(), 0}, end{v.middle_line.back(), columns - 1};
        const auto derived = derive_centerline(v.mask.view(), bank.view(), start, end);
        ASSERT_TRUE(std::holds_alternative<DerivedCenterline>(derived));
        const auto& route = std::get<DerivedCenterline>(derived).route;
        double total = 0.0;
        for (const LineColumn p : route) {
            const int off = std::abs(p.line - v.middle_line[static_cast<std::size_t>(p.column)]);
            EXPECT_LE(off, 1) << "column " << p.column;
            total += off;
        }
        EXPECT_LT(total / static_cast<double>(route.size()), 0.3);
    }
}

TEST(Valley, LevelsRemAndDepthAgainstTheTruth)
{
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const test::SyntheticValley v = test::make_valley(lines, columns, seed);
        // The derived line lies on the middle; the map's strays over the banks at times.
        const Raster<float> bank = distance_to_bank(v.mask.view());
        const auto derived = derive_centerline(v.mask.view(), bank.view(), {v.middle_line.front(), 0},
                                               {v.middle_line.back(), columns - 1});
        const Raster<unsigned char> derived_line =
            centerline_raster(std::get<DerivedCenterline>(derived), lines, columns);
        // Where the map's line strays beyond a bank, its pixels have no cross-section: their
        // levels come from the nearest ones along the line, whose length runs ahead of the river's.
        struct Case {
            const char* name;
            const Raster<unsigned char>* line;
            double worst_level, depth_rms, depth_worst;
        };
        for (const Case& c : {Case{"derived centerline", &derived_line, 0.06, 0.03, 0.08},
                              Case{"map's line", &v.map_line, 0.09, 0.05, 0.12}}) {
            SCOPED_TRACE(c.name);
            const Levels levels = levels_along(v, *c.line);
            // Under the 6 m deck too.
            EXPECT_LT(worst_level_error(v, levels), c.worst_level);
            const SurfaceErrors e = errors_of(v, surface_from(v, levels));
            EXPECT_LT(e.river_rms, c.depth_rms);
            EXPECT_LT(e.river_worst, c.depth_worst);
            EXPECT_LT(e.beyond_rms, 0.12);
        }
    }
}

TEST(Valley, SurfaceCarriedOnlyWithinReachOfTheRiver)
{
    const test::SyntheticValley v = test::make_valley(lines, columns, 5);
    const Raster<float> away = distance_to_nearest(v.mask.view(), DistanceTarget::nonzero);
    for (const SurfaceBeyond how : {SurfaceBeyond::fill, SurfaceBeyond::inverse_distance}) {
        const Raster<float> surface = surface_from(v, levels_along(v, v.map_line), how, 7.5);
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < columns; ++j) {
                const bool expected = v.mask(i, j) != 0 || (away(i, j) <= 7.5f && !std::isnan(v.dem(i, j)));
                ASSERT_EQ(!std::isnan(surface(i, j)), expected) << i << "," << j;
            }
    }
}

TEST(Valley, RemBeatsTheInverseDistanceSpreadOfTheMapsSamples)
{
    const test::SyntheticValley v = test::make_valley(lines, columns, 4);
    // What other tools do: the DEM under the map's line, spread by the 8 nearest samples.
    std::vector<LineColumn> points;
    std::vector<double> samples;
    for (const LineColumn p : pixels_at_one(v.map_line.view()))
        if (!std::isnan(v.dem(p.line, p.column))) {
            points.push_back(p);
            samples.push_back(v.dem(p.line, p.column));
        }
    Raster<float> spread(lines, columns, none);
    const Raster<unsigned char> everywhere(lines, columns, 1);
    spread_inverse_distance(spread.grid(), everywhere.view(), points, samples, 8);
    const SurfaceErrors idw = errors_of(v, spread);
    const SurfaceErrors fill = errors_of(v, surface_from(v, levels_along(v, v.map_line)));
    // The spread carries the banks' heights and the deck's into the water.
    EXPECT_GT(idw.river_rms, 0.2);
    EXPECT_GT(idw.river_worst, 2.0);
    EXPECT_LT(fill.river_rms * 5.0, idw.river_rms);
    EXPECT_LT(fill.beyond_rms * 2.0, idw.beyond_rms);
}

}  // namespace
}  // namespace talvane
