// The cross-sections and their DEM samples: each river pixel against the nearest site found by
// a search from every site alone, the quantile against sorted values, and the DEM's holes.
#include "cross_sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "grids.h"
#include "random_draw.h"

namespace talvane {
namespace {

// The chamfer length from one site to every pixel over river pixels, by relaxing until stable.
std::vector<std::int64_t> lengths_from(const Raster<unsigned char>& river, LineColumn site)
{
    const int lines = river.lines(), columns = river.columns();
    constexpr std::int64_t far = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> length(static_cast<std::size_t>(lines * columns), far);
    const auto at = [&](int i, int j) { return static_cast<std::size_t>(i * columns + j); };
    length[at(site.line, site.column)] = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < columns; ++j) {
                if (length[at(i, j)] == far)
                    continue;
                for (int a = std::max(0, i - 1); a <= std::min(lines - 1, i + 1); ++a)
                    for (int b = std::max(0, j - 1); b <= std::min(columns - 1, j + 1); ++b) {
                        if ((a == i && b == j) || river(a, b) == 0)
                            continue;
                        const std::int64_t via = length[at(i, j)] + (a != i && b != j ? 7 : 5);
                        if (via < length[at(a, b)]) {
                            length[at(a, b)] = via;
                            changed = true;
                        }
                    }
            }
    }
    return length;
}

TEST(CrossSections, EachRiverPixelToItsNearestSiteAlongTheRiver)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        test::Draw d(seed);
        const int lines = 1 + d.below(14), columns = 1 + d.below(14);
        Raster<unsigned char> river(lines, columns);
        const int percent = 40 + d.below(60);
        for (unsigned char& c : river.cells())
            c = d.chance(percent) ? static_cast<unsigned char>(1 + d.below(255)) : 0;
        // Sites on or off the river, some on the same pixel.
        std::vector<LineColumn> sites;
        for (int s = 1 + d.below(6); s > 0; --s)
            sites.push_back({d.below(lines), d.below(columns)});
        std::vector<std::vector<std::int64_t>> lengths;
        for (const LineColumn s : sites)
            lengths.push_back(lengths_from(river, s));
        const Raster<std::int32_t> sections = assign_cross_sections(river.view(), sites);
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < columns; ++j) {
                std::int32_t expected = no_section;
                std::int64_t best = std::numeric_limits<std::int64_t>::max();
                if (river(i, j) != 0)
                    for (std::size_t s = 0; s < sites.size(); ++s)
                        if (lengths[s][static_cast<std::size_t>(i * columns + j)] < best) {
                            best = lengths[s][static_cast<std::size_t>(i * columns + j)];
                            expected = static_cast<std::int32_t>(s);
                        }
                ASSERT_EQ(sections(i, j), expected) << "seed " << seed << " at " << i << "," << j;
            }
    }
}

TEST(CrossSections, QuantileBetweenRanks)
{
    struct Case {
        const char* name;
        std::vector<float> values;
        double share;
        double expected;
    };
    const Case cases[] = {
        {"one value", {4.0f}, 0.25, 4.0},
        {"lowest", {3.0f, 1.0f, 2.0f}, 0.0, 1.0},
        {"highest", {3.0f, 1.0f, 2.0f}, 1.0, 3.0},
        {"median of four", {4.0f, 1.0f, 3.0f, 2.0f}, 0.5, 2.5},
        {"a quarter of five", {10.0f, 50.0f, 20.0f, 40.0f, 30.0f}, 0.25, 20.0},
        {"a fifth of five", {10.0f, 50.0f, 20.0f, 40.0f, 30.0f}, 0.2, 18.0},
        {"ties", {2.0f, 2.0f, 2.0f, 9.0f}, 0.5, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values = c.values;
        EXPECT_NEAR(quantile(values, c.share), c.expected, 1e-9);
    }
    EXPECT_TRUE(std::isnan(quantile({}, 0.5)));
}

TEST(CrossSections, SamplesLeaveTheDemsHolesOut)
{
    // Two sites on a straight channel: the left three columns are the first's cross-section, the
    // right three the second's; a hole in the DEM leaves the second without any value.
    const Raster<unsigned char> river = test::make_bytes({"000000", "111111", "111111", "111111", "000000"});
    const std::vector<LineColumn> sites{{2, 1}, {2, 4}};
    const Raster<std::int32_t> sections = assign_cross_sections(river.view(), sites);
    constexpr float hole = std::numeric_limits<float>::quiet_NaN();
    Raster<float> dem(5, 6, 50.0f);
    const float left[3][3] = {{7, 3, 9}, {1, 5, 4}, {8, 2, 6}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            dem(1 + i, j) = left[i][j];
            dem(1 + i, 3 + j) = hole;
        }
    dem(2, 1) = hole;  // under the first site itself
    const std::vector<double> samples = sample_cross_sections(sections.view(), dem.view(), sites.size(), 0.25);
    // 1 2 3 4 6 7 8 9: the quarter lies between ranks 1 and 2.
    EXPECT_NEAR(samples[0], 2.75, 1e-9);
    EXPECT_TRUE(std::isnan(samples[1]));
}

}  // namespace
}  // namespace talvane
