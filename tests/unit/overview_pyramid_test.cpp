/*
 * Checks the reduced copies of a raster: first the sizes chosen for each level, then the pixel
 * values. The value tests go through one helper, which asks for the level sizes, feeds the raster
 * to the pyramid in strips from the top down and gathers the lines handed back through a callback.
 * Small rasters with a block of 1 keep every expected mean short enough to work out by hand.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "overview_pyramid.h"

namespace talvane::test {
namespace {

TEST(OverviewPyramid, LevelsHalveUntilTheLastFitsInABlock)
{
    struct Case {
        int columns, lines, block, count;
        std::vector<LevelSize> sizes;
    };
    // A count of -1 sets no limit. In the first case 525 columns still exceed 512, so a third
    // level follows; 512 x 100 already fits and gets none.
    const Case cases[] = {
        {2101, 1301, 512, -1, {{1050, 650}, {525, 325}, {262, 162}}},  // halves rounded down
        {513, 513, 512, -1, {{256, 256}}},
        {512, 100, 512, -1, {}},
        {4000, 3, 512, -1, {{2000, 1}, {1000, 1}, {500, 1}}},  // one line at least
        {4000, 4000, 512, 1, {{2000, 2000}}},                   // as many as asked
    };
    for (const Case& c : cases)
        EXPECT_EQ(overview_sizes(c.columns, c.lines, c.block, c.count), c.sizes) << c.columns << "x" << c.lines;
}

// Each level's lines, by level and line.
template <class T>
std::map<std::pair<int, int>, std::vector<T>> levels_of(int columns, int lines, const std::vector<T>& values,
                                                         double nodata, int block,
                                                         const std::vector<ColumnRun>* held = nullptr)
{
    std::map<std::pair<int, int>, std::vector<T>> out;
    const std::vector<LevelSize> sizes = overview_sizes(columns, lines, block, -1);
    const auto take = [&](int level, int line, const T* v, const std::vector<ColumnRun>&) {
        // The callback receives a bare pointer, so the line's length has to come from the level's
        // size.
        const auto width = static_cast<std::size_t>(sizes[static_cast<std::size_t>(level)].columns);
        // A level's line must be handed over once only; a second delivery would otherwise
        // overwrite the first unnoticed.
        EXPECT_EQ(out.count({level, line}), 0u);
        out[{level, line}] = std::vector<T>(v, v + width);
    };
    OverviewPyramid<T> pyramid(columns, lines, sizes, nodata, take);
    for (int line = 0; line < lines; line += 2)  // strips that end inside a reduced line's span
        pyramid.add(line, std::min(2, lines - line), values.data() + line * columns, held);
    // No closing call is made, so the last add has to bring out whatever lines are still pending.
    return out;
}

// 5 x 3 to 2 x 1: the middle column is half under each reduced pixel, the valued pixels alone count.
TEST(OverviewPyramid, APixelIsTheMeanOfTheValuedOnesWeightedByTheShareItCovers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values;
    for (int line = 0; line < 3; ++line)
        for (int column = 0; column < 5; ++column)
            values.push_back(static_cast<float>(column + 10 * line));
    values[1 * 5 + 1] = nan;
    const auto levels = levels_of<float>(5, 3, values, nan, 1);
    ASSERT_EQ(levels.size(), 2u);
    // Left: columns 0 and 1 whole and column 2 at half give 2.5 per line, less 1 for the blank
    // pixel, so 3 x 2.5 - 1 = 6.5.
    const float left = static_cast<float>(70.0 / 6.5), right = static_cast<float>(99.0 / 7.5);
    EXPECT_EQ(levels.at({0, 0}), (std::vector<float>{left, right}));
    // The second level is expected from the first level's stored floats, not from the raster.
    EXPECT_EQ(levels.at({1, 0}), std::vector<float>{static_cast<float>((double{left} + double{right}) / 2.0)});

    // Columns outside the held runs are taken as blank, whatever they hold.
    const std::vector<ColumnRun> held = {{0, 2}};
    const auto sparse = levels_of<float>(5, 3, values, nan, 1, &held);
    // The run keeps columns 0 and 1, whose five valued pixels weigh 1 each.
    EXPECT_FLOAT_EQ(sparse.at({0, 0})[0], static_cast<float>((0.0 + 1 + 10 + 20 + 21) / 5.0));
    EXPECT_TRUE(std::isnan(sparse.at({0, 0})[1]));
}

TEST(OverviewPyramid, WholeNumbersRoundHalvesAwayFromZeroAndNoValueStaysSo)
{
    constexpr std::int32_t none = -99999;
    const std::vector<std::int32_t> values = {-3, -2, 2, 3, none, none, none, 7};
    const auto levels = levels_of<std::int32_t>(8, 1, values, none, 1);
    // -2.5 gives -3 and 2.5 gives 3; a pair with no value stays none.
    EXPECT_EQ(levels.at({0, 0}), (std::vector<std::int32_t>{-3, 3, none, 7}));
    EXPECT_EQ(levels.at({1, 0}), (std::vector<std::int32_t>{0, 7}));  // (-3 + 3) / 2; 7 alone
}

}  // namespace
}  // namespace talvane::test
