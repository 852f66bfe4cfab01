// The distance to the nearest target pixel: the same as measuring to every target on random
// rasters, and the edge cases of an empty, full or one-line raster.
#include "distance_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "grids.h"
#include "random_draw.h"

namespace talvane {
namespace {

float brute_distance(const Raster<unsigned char>& raster, int i, int j, DistanceTarget target)
{
    double best = std::numeric_limits<double>::infinity();
    for (int a = 0; a < raster.lines(); ++a)
        for (int b = 0; b < raster.columns(); ++b)
            if ((raster(a, b) != 0) == (target == DistanceTarget::nonzero))
                best = std::min(best, std::sqrt(static_cast<double>((a - i) * (a - i) + (b - j) * (b - j))));
    return static_cast<float>(best);
}

TEST(DistanceTransform, SameAsMeasuringToEveryTarget)
{
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        test::Draw d(seed);
        const int lines = 1 + d.below(24), columns = 1 + d.below(24);
        // From a target or two to nearly all targets.
        const int percent = d.chance(30) ? d.below(3) : d.below(100);
        Raster<unsigned char> raster(lines, columns);
        for (unsigned char& c : raster.cells())
            c = d.chance(percent) ? static_cast<unsigned char>(1 + d.below(255)) : 0;
        for (const DistanceTarget target : {DistanceTarget::zero, DistanceTarget::nonzero}) {
            const Raster<float> distance = distance_to_nearest(raster.view(), target);
            for (int i = 0; i < lines; ++i)
                for (int j = 0; j < columns; ++j)
                    ASSERT_EQ(distance(i, j), brute_distance(raster, i, j, target))
                        << "seed " << seed << " at " << i << "," << j << " size " << lines << "x" << columns;
        }
    }
}

TEST(DistanceTransform, BanksOnlyInsideTheRaster)
{
    // The river runs off the left and right edges: its middle line is 2 from both banks, and
    // nothing beyond the raster counts as a bank.
    const Raster<unsigned char> river = test::make_bytes({"000000", "111111", "111111", "111111", "000000"});
    const Raster<float> d = distance_to_bank(river.view());
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(d(0, j), 0.0f);
        EXPECT_EQ(d(1, j), 1.0f);
        EXPECT_EQ(d(2, j), 2.0f);
    }
    const Raster<unsigned char> all_river = test::make_bytes({"111", "111"});
    const Raster<float> no_bank = distance_to_bank(all_river.view());
    for (const float v : no_bank.cells())
        EXPECT_TRUE(std::isinf(v));
}

}  // namespace
}  // namespace talvane
