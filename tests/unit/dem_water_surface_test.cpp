// The water surface beyond the river: the layer-by-layer fill against passes that each read only
// what the pass before left, and the inverse-distance spread against a search over every point.
#include "water_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "random_draw.h"

namespace talvane {
namespace {

// Marks a pixel that has no level yet, or gets none.
constexpr float none = std::numeric_limits<float>::quiet_NaN();

// Each pass gives every reachable empty pixel the mean of the neighbours valued before the pass.
std::int64_t brute_continue(Raster<float>& surface, const Raster<unsigned char>& reach)
{
    std::int64_t passes = 0;
    for (;; ++passes) {
        // Reading from this copy holds a value to one pixel of travel a pass; read from surface
        // itself, it would run along the scan. A row of 5 and two empty reachable pixels takes two
        // passes.
        Raster<float> before(surface);
        bool filled = false;
        for (int i = 0; i < surface.lines(); ++i)
            for (int j = 0; j < surface.columns(); ++j) {
                // The reach limits which pixels are filled, not which are read: a valued pixel
                // outside it still passes its level to its neighbours.
                if (reach(i, j) == 0 || !std::isnan(before(i, j)))
                    continue;
                double sum = 0.0;
                int count = 0;
                for (const Neighbour& n : neighbours) {
                    const int a = i + n.line_offset, b = j + n.column_offset;
                    // The bounds check has to come first, as neighbours of an edge pixel can lie
                    // off the raster.
                    if (before.view().contains(a, b) && !std::isnan(before(a, b))) {
                        sum += before(a, b);
                        ++count;
                    }
                }
                if (count > 0) {
                    surface(i, j) = static_cast<float>(sum / count);
                    filled = true;
                }
            }
        // The last pass, which fills nothing, is not counted, so a surface with nothing to fill
        // returns 0. The loop ends because each earlier pass fills at least one pixel.
        if (!filled)
            return passes;
    }
}

TEST(WaterSurface, LayersAsPassesThatReadThePassBefore)
{
    for (std::uint32_t seed = 1; seed <= 500; ++seed) {
        test::Draw d(seed);
        const int lines = 1 + d.below(20), columns = 1 + d.below(20);
        Raster<float> surface(lines, columns, none);
        Raster<unsigned char> reach(lines, columns);
        // The share of known pixels can be zero, which leaves the surface empty and must give no
        // passes.
        const int known = d.below(8), allowed = 30 + d.below(71);
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < columns; ++j) {
                reach(i, j) = d.chance(allowed) ? 1 : 0;
                if (d.chance(known))
                    surface(i, j) = static_cast<float>(d.between(-50.0, 500.0));
            }
        // The expected surface is worked out first, from a copy: continue_surface writes into
        // surface and is handed reach as a writable grid.
        Raster<float> expected(surface);
        const std::int64_t passes = brute_continue(expected, reach);
        EXPECT_EQ(continue_surface(surface.grid(), reach.grid()), passes) << "seed " << seed;
        for (std::size_t p = 0; p < surface.cells().size(); ++p) {
            // The tolerance is relative above 1 and absolute below it: 5e-4 at a level of 500. A
            // number against an expected NaN fails, because the comparison is false.
            const float a = surface.cells()[p], e = expected.cells()[p];
            // The sums are taken in another order, in single precision.
            ASSERT_TRUE(std::isnan(a) ? std::isnan(e) : std::abs(a - e) <= 1e-6f * std::max(1.0f, std::abs(e)))
                << "seed " << seed << " pixel " << p << ": " << a << " against " << e;
        }
    }
}

TEST(WaterSurface, InverseDistanceOfTheNearestPoints)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        test::Draw d(seed);
        const int lines = 1 + d.below(40), columns = 1 + d.below(40);
        std::vector<LineColumn> points;
        std::vector<double> levels;
        // There is at least one point, and often fewer than k, in which case the points there are
        // must all be used. Points may also fall on the same pixel.
        for (int p = 1 + d.below(d.chance(50) ? 5 : 60); p > 0; --p) {
            points.push_back({d.below(lines), d.below(columns)});
            levels.push_back(d.between(0.0, 10.0));
        }
        const int k = 1 + d.below(8);
        Raster<unsigned char> reach(lines, columns);
        for (unsigned char& r : reach.cells())
            r = d.chance(80) ? 1 : 0;
        Raster<float> surface(lines, columns, none);
        spread_inverse_distance(surface.grid(), reach.view(), points, levels, k);
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < columns; ++j) {
                if (reach(i, j) == 0) {
                    ASSERT_TRUE(std::isnan(surface(i, j)));
                    continue;
                }
                std::vector<std::pair<double, std::size_t>> by_distance;
                for (std::size_t p = 0; p < points.size(); ++p) {
                    const double di = points[p].line - i, dj = points[p].column - j;
                    by_distance.push_back({di * di + dj * dj, p});
                }
                // Squared distances are whole numbers, so ties are exact, and the pair's second
                // member settles them by the lower index. That decides which of several equally
                // distant points make the cut at k.
                std::sort(by_distance.begin(), by_distance.end());
                by_distance.resize(std::min(by_distance.size(), static_cast<std::size_t>(k)));
                double weighted = 0.0, weights = 0.0, on_point = none;
                for (const auto& [squared, p] : by_distance) {
                    if (squared == 0.0 && std::isnan(on_point))
                        on_point = levels[p];
                    // Weights are one over the squared distance: level 2 at distance 1 and level 6
                    // at distance 2 give 3.5 / 1.25 = 2.8. A point on the pixel divides by zero
                    // here, but its sums are then not used.
                    weighted += levels[p] / squared;
                    weights += 1.0 / squared;
                }
                // A point on the pixel gives its own level, and the lowest index wins where
                // several share the pixel.
                const double expected = std::isnan(on_point) ? weighted / weights : on_point;
                ASSERT_NEAR(surface(i, j), expected, 1e-4) << "seed " << seed << " at " << i << "," << j;
            }
    }
}

}  // namespace
}  // namespace talvane
