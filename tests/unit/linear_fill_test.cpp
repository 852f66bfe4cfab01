// The linear-time fill: the same altitudes and passes as the pass-by-pass fill on many random
// rasters, worked cases with exact values, and putting back the centerline after the walk.
#include "linear_fill.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fill.h"
#include "fill_case.h"
#include "grids.h"
#include "random_draw.h"
#include "walk.h"

namespace talvane {
namespace {

using test::make_bytes;

// Checks fill_linear in two ways: against the pass-by-pass fill on seeded random rasters, and
// against small cases worked by hand. Both fills start from the same mask, centerline and walked
// altitudes and must agree on altitudes, number of passes and number of filled pixels. fill_linear
// also writes its layer flags into the centerline raster it is given, so the tests hand it a copy
// or a raster of their own. The last test covers unmark_path, which restores the centerline after
// a walk.
constexpr int X = no_value;

// River with walls across it that cut groups off, centerline pixels inside and outside the
// river, some the walk never reached, some walked pixels off the centerline, stray byte values,
// and altitudes up to the ends of the 32-bit range.
test::FillCase random_case(std::uint32_t seed)
{
    // Everything is drawn from the one seed, so a failing seed rebuilds its raster. Adding or
    // moving a draw changes the rasters of all seeds.
    test::Draw d(seed);
    const bool large = d.chance(20);
    const int lines = 1 + d.below(large ? 40 : 12);
    const int columns = 1 + d.below(large ? 40 : 12);
    const int river_percent = 40 + d.below(61);
    Raster<unsigned char> mask(lines, columns);
    Raster<unsigned char> centerline(lines, columns);
    for (unsigned char& m : mask.cells())
        m = d.chance(river_percent) ? 1 : (d.chance(5) ? static_cast<unsigned char>(d.below(256)) : 0);
    // Up to three full lines or columns of zeros, drawn after the mask so that they cut through
    // it.
    for (int wall = d.below(4); wall > 0; --wall) {
        const bool across = d.chance(50);
        const int at = d.below(across ? lines : columns);
        for (int k = 0; k < (across ? columns : lines); ++k)
            (across ? mask(at, k) : mask(k, at)) = 0;
    }
    const int centerline_percent = 1 + d.below(large ? 5 : 15);
    for (unsigned char& s : centerline.cells())
        s = d.chance(centerline_percent) ? 1 : (d.chance(3) ? static_cast<unsigned char>(2 + d.below(254)) : 0);
    test::FillCase c(mask, centerline);
    const bool extreme = d.chance(10);
    for (std::size_t p = 0; p < c.altitude.cells().size(); ++p) {
        const bool walked = c.centerline.cells()[p] == 1 ? d.chance(85) : d.chance(2);
        // Near the ends of the range the sum of two neighbours no longer fits 32 bits: 2147483647
        // twice is 4294967294. A mean summed in 32-bit integers would differ here.
        if (walked)
            c.altitude.cells()[p] = extreme ? (d.chance(50) ? 2147483647 - d.below(10) : -2147483647 + d.below(10))
                                            : d.below(2000001) - 1000000;
    }
    return c;
}

TEST(LinearFill, SameAsThePassByPassFill)
{
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        test::FillCase c = random_case(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << c.mask.lines() << "x" << c.mask.columns());
        // Copied before c.run, which fills the case's own rasters in place; both fills must start
        // from the same state.
        Raster<unsigned char> flags = c.centerline;
        Raster<int> altitude = c.altitude;
        const LinearFillOutcome outcome = fill_linear(c.mask.view(), flags.grid(), altitude.grid());
        // The reference fill reports each mean it stores, and counting the calls gives the number
        // to compare with outcome.filled.
        struct : FillTrace {
            std::int64_t stored = 0;
            void mean_stored(int, int, double, int) override { ++stored; }
        } counter;
        const int passes = c.run(counter);
        ASSERT_EQ(altitude.cells(), c.altitude.cells());
        ASSERT_EQ(outcome.passes, passes);
        ASSERT_EQ(outcome.filled, counter.stored);
    }
}

// The pass count includes the last pass, which finds nothing to fill. In the layers case 800
// reaches columns 1 and 2 in pass 1, then 3, 4 and 5 in passes 2 to 4, and pass 5 stores nothing.
struct WorkedCase {
    const char* name;
    std::initializer_list<const char*> mask, centerline;
    std::vector<int> walk;      // altitudes on entry, line by line
    std::vector<int> expected;  // altitudes on return
    std::int64_t passes, filled;
};

TEST(LinearFill, WorkedCases)
{
    // Means are cut toward zero: 1000, 1001 and 1003 give 3004 / 3 = 1001, and -1000 with -1001
    // gives -1000, where rounding down would give -1001. The border of the raster is not filled,
    // so a raster of two lines has no pixel to fill.
    const WorkedCase cases[] = {
        {"river below a valued line; edges never filled",
         {"000000", "111111", "111111"},
         {"011100", "000000", "000000"},
         {X, 1000, 1001, 1003, X, X, X, X, X, X, X, X, X, X, X, X, X, X},
         {X, 1000, 1001, 1003, X, X, X, 1000, 1001, 1002, 1003, X, X, X, X, X, X, X},
         2, 4},
        {"layers: each pixel from the layer before only",
         {"0000000", "0111110", "0000000"},
         {"0100000", "0000000", "0000000"},
         {X, 800, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X},
         {X, 800, X, X, X, X, X, X, 800, 800, 800, 800, 800, X, X, X, X, X, X, X, X},
         5, 5},
        {"negative means truncated toward zero",
         {"0000", "0110", "0000"},
         {"1100", "0000", "0000"},
         {-1000, -1001, X, X, X, X, X, X, X, X, X, X},
         {-1000, -1001, X, X, X, -1000, -1001, X, X, X, X, X},
         2, 2},
        {"unvalued centerline pixel is not known and is filled",
         {"0000", "0110", "0000"},
         {"0100", "0010", "0000"},
         {X, 1000, X, X, X, X, X, X, X, X, X, X},
         {X, 1000, X, X, X, 1000, 1000, X, X, X, X, X},
         2, 2},
        {"valued pixel off the centerline: not known, filled like any river pixel",
         {"0000", "0110", "0000"},
         {"1000", "0000", "0000"},
         {1000, X, X, X, X, 5000, 7000, X, X, X, X, X},
         {1000, X, X, X, X, 1000, 1000, X, X, X, X, X},
         3, 2},
        {"cut-off group keeps its value",
         {"00000", "01011", "00000"},
         {"10000", "00000", "00000"},
         {700, X, X, X, X, X, X, X, 4242, X, X, X, X, X, X},
         {700, X, X, X, X, X, 700, X, 4242, X, X, X, X, X, X},
         2, 1},
        {"too small to scan",
         {"111", "111"},
         {"100", "000"},
         {500, X, X, X, X, X},
         {500, X, X, X, X, X},
         1, 0},
    };
    for (const WorkedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster<unsigned char> mask = make_bytes(c.mask);
        Raster<unsigned char> centerline = make_bytes(c.centerline);
        Raster<int> altitude(mask.lines(), mask.columns());
        altitude.cells() = c.walk;
        std::vector<std::int64_t> progress;
        const LinearFillOutcome outcome =
            fill_linear(mask.view(), centerline.grid(), altitude.grid(),
                        [&](std::int64_t filled) { progress.push_back(filled); });
        EXPECT_EQ(altitude.cells(), c.expected);
        EXPECT_EQ(outcome.passes, c.passes);
        EXPECT_EQ(outcome.filled, c.filled);
        // Progress is reported once per pass that filled something, with the running total, so the
        // final empty pass makes no call.
        EXPECT_EQ(static_cast<std::int64_t>(progress.size()), c.passes - 1);
        if (!progress.empty()) {
            EXPECT_EQ(progress.back(), c.filled);
        }
    }
}

TEST(LinearFill, FlagsTellKnownFromFilledLayers)
{
    const Raster<unsigned char> mask = make_bytes({"00000", "01110", "00000"});
    Raster<unsigned char> centerline = make_bytes({"10001", "00000", "00000"});
    Raster<int> altitude(3, 5, X);
    altitude(0, 0) = 10;
    // From (0, 0) the fill reaches (1, 1) in pass 1, (1, 2) in pass 2 and (1, 3) in pass 3, so the
    // flags alternate odd, even, odd. Were (0, 4) taken as known, (1, 3) would be filled in pass
    // 1.
    fill_linear(mask.view(), centerline.grid(), altitude.grid());
    // (0, 4) is on the centerline but holds no altitude.
    EXPECT_EQ(centerline.cells(), (std::vector<unsigned char>{known_at_start, 0, 0, 0, not_reached,  //
                                                              0, filled_odd_pass, filled_even_pass,
                                                              filled_odd_pass, 0,  //
                                                              0, 0, 0, 0, 0}));
}

// The path lists (0, 0) twice, and that pixel held 5, not 1, before it was marked 255. The 5
// passed last restores it, while the other path pixels go back to 1; (0, 1) is off the path and
// stays 0.
TEST(UnmarkPath, PutsBackTheCenterlineAsLoaded)
{
    Raster<unsigned char> centerline = make_bytes({"5011", "0000"});
    int lines[] = {0, 0, 0, 0};
    int columns[] = {0, 0, 2, 3};
    const Path path{lines, columns, nullptr, 4};
    centerline(0, 0) = 255;
    centerline(0, 2) = 255;
    centerline(0, 3) = 255;
    unmark_path(centerline.grid(), path, 3, 5);
    EXPECT_EQ(centerline.cells(), make_bytes({"5011", "0000"}).cells());
}

}  // namespace
}  // namespace talvane
