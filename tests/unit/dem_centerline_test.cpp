// The centerline drawn from the mask: its cheapest paths against a brute search over every
// chain, the shape of the lines it draws (connected, thin, on the river, joined), and islands.
#include "derived_centerline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "distance_transform.h"
#include "grids.h"
#include "random_draw.h"

namespace talvane {
namespace {

using test::make_bytes;

// Relaxes every step until nothing changes: the least cost from the source to every pixel.
std::vector<double> brute_costs(const Raster<unsigned char>& river, const Raster<float>& bank, LineColumn source)
{
    const int lines = river.lines(), columns = river.columns();
    std::vector<double> cost(static_cast<std::size_t>(lines * columns), std::numeric_limits<double>::infinity());
    const auto at = [&](int i, int j) { return static_cast<std::size_t>(i * columns + j); };
    const auto weight = [&](int i, int j) {
        const double d = bank(i, j);
        return std::isinf(d) ? 0.0 : 1.0 / (d * d);
    };
    cost[at(source.line, source.column)] = 0.0;
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < columns; ++j)
                for (int a = std::max(0, i - 1); a <= std::min(lines - 1, i + 1); ++a)
                    for (int b = std::max(0, j - 1); b <= std::min(columns - 1, j + 1); ++b) {
                        if ((a == i && b == j) || river(i, j) == 0 || river(a, b) == 0)
                            continue;
                        const double length = a != i && b != j ? std::numbers::sqrt2 : 1.0;
                        const double via = cost[at(i, j)] + length * (0.5 * (weight(i, j) + weight(a, b)) + 1e-6);
                        if (via < cost[at(a, b)] - 1e-12) {
                            cost[at(a, b)] = via;
                            changed = true;
                        }
                    }
    }
    return cost;
}

bool touching(LineColumn a, LineColumn b)
{
    return std::abs(a.line - b.line) <= 1 && std::abs(a.column - b.column) <= 1;
}

// 8-connected, on river pixels, and no pixel that the path could skip.
void expect_thin_chain(const std::vector<LineColumn>& path, const Raster<unsigned char>& river)
{
    for (std::size_t k = 0; k < path.size(); ++k) {
        ASSERT_NE(river(path[k].line, path[k].column), 0) << "pixel " << k;
        if (k > 0) {
            ASSERT_TRUE(touching(path[k - 1], path[k]) && path[k - 1] != path[k]) << "pixel " << k;
        }
        if (k > 1) {
            ASSERT_FALSE(touching(path[k - 2], path[k])) << "pixel " << k - 1 << " could be skipped";
        }
    }
}

Raster<unsigned char> random_river(test::Draw& d)
{
    const int lines = 2 + d.below(14), columns = 2 + d.below(14);
    Raster<unsigned char> river(lines, columns);
    const int percent = 50 + d.below(50);
    for (unsigned char& c : river.cells())
        c = d.chance(percent) ? 1 : 0;
    return river;
}

LineColumn random_river_pixel(test::Draw& d, const Raster<unsigned char>& river)
{
    for (;;) {
        const LineColumn p{d.below(river.lines()), d.below(river.columns())};
        if (river(p.line, p.column) != 0)
            return p;
    }
}

bool any_river(const Raster<unsigned char>& river)
{
    return std::any_of(river.cells().begin(), river.cells().end(), [](unsigned char c) { return c != 0; });
}

// Each of 300 seeded random rivers that holds a river pixel, with its distance to the bank and the
// draw that made it, for the check to draw its points from.
template <class Check>
void for_each_random_river(Check check)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        test::Draw d(seed);
        const Raster<unsigned char> river = random_river(d);
        if (!any_river(river))
            continue;
        const Raster<float> bank = distance_to_bank(river.view());
        SCOPED_TRACE("seed " + std::to_string(seed));
        check(d, river, bank);
        if (::testing::Test::HasFatalFailure())
            return;  // as an assertion in the test itself would
    }
}

TEST(DerivedCenterline, CheapestPathAsABruteSearchFinds)
{
    for_each_random_river([](test::Draw& d, const Raster<unsigned char>& river, const Raster<float>& bank) {
        const LineColumn from = random_river_pixel(d, river), to = random_river_pixel(d, river);
        const std::vector<double> brute = brute_costs(river, bank, from);
        const double expected = brute[static_cast<std::size_t>(to.line * river.columns() + to.column)];
        const auto path = cheapest_path(river.view(), bank.view(), from, to);
        ASSERT_EQ(path.has_value(), std::isfinite(expected));
        if (!path)
            return;
        EXPECT_NEAR(path->cost, expected, 1e-9);
        EXPECT_EQ(path->pixels.front(), from);
        EXPECT_EQ(path->pixels.back(), to);
    });
}

TEST(DerivedCenterline, ThinChainsJoinedToTheNetwork)
{
    int tributaries_drawn = 0;
    for_each_random_river([&](test::Draw& d, const Raster<unsigned char>& river, const Raster<float>& bank) {
        const LineColumn start = random_river_pixel(d, river), end = random_river_pixel(d, river);
        std::vector<LineColumn> tributaries;
        for (int t = d.below(3); t > 0; --t)
            tributaries.push_back(random_river_pixel(d, river));
        const auto derived = derive_centerline(river.view(), bank.view(), start, end, tributaries);
        const bool linked = cheapest_path(river.view(), bank.view(), start, end).has_value();
        if (!linked) {
            ASSERT_TRUE(std::holds_alternative<PointNotLinked>(derived));
            EXPECT_EQ(std::get<PointNotLinked>(derived).point, 1);
            return;
        }
        if (const auto* unlinked = std::get_if<PointNotLinked>(&derived)) {
            const auto k = static_cast<std::size_t>(unlinked->point - 2);
            ASSERT_LT(k, tributaries.size());
            EXPECT_FALSE(cheapest_path(river.view(), bank.view(), tributaries[k], start).has_value());
            return;
        }
        const DerivedCenterline& c = std::get<DerivedCenterline>(derived);
        ASSERT_EQ(c.route.front(), start);
        ASSERT_EQ(c.route.back(), end);
        expect_thin_chain(c.route, river);
        Raster<unsigned char> network(river.lines(), river.columns(), 0);
        for (const LineColumn p : c.route)
            network(p.line, p.column) = 1;
        for (std::size_t t = 0; t < c.tributaries.size(); ++t) {
            const std::vector<LineColumn>& path = c.tributaries[t];
            if (network(tributaries[t].line, tributaries[t].column) != 0) {
                EXPECT_TRUE(path.empty());  // a point on the network adds nothing
                continue;
            }
            ++tributaries_drawn;
            ASSERT_FALSE(path.empty());
            EXPECT_EQ(path.front(), tributaries[t]);
            expect_thin_chain(path, river);
            // Only its last pixel touches the network drawn before it.
            for (std::size_t k = 0; k < path.size(); ++k) {
                bool beside = false;
                for (const Neighbour& n : neighbours) {
                    const int i = path[k].line + n.line_offset, j = path[k].column + n.column_offset;
                    beside = beside || (network.view().contains(i, j) && network(i, j) != 0);
                }
                EXPECT_EQ(beside, k + 1 == path.size()) << "tributary " << t << " pixel " << k;
            }
            for (const LineColumn p : path)
                network(p.line, p.column) = 1;
        }
    });
    EXPECT_GT(tributaries_drawn, 50);
}

TEST(DerivedCenterline, KeepsToTheMiddleAndGoesAroundIslands)
{
    // An island splits the channel into a wide upper arm and a narrow lower one: the line keeps
    // to the middle of the channel, takes the wide arm, and goes back to the middle beyond it.
    const Raster<unsigned char> river = make_bytes({
        "0000000000000000000000000",
        "1111111111111111111111111",
        "1111111111111111111111111",
        "1111111111111111111111111",
        "1111111111111111111111111",
        "1111111111111111111111111",
        "1111111110000000111111111",
        "1111111110000000111111111",
        "1111111110000000111111111",
        "1111111110000000111111111",
        "1111111111111111111111111",
        "0000000000000000000000000",
    });
    const Raster<float> bank = distance_to_bank(river.view());
    const auto derived = derive_centerline(river.view(), bank.view(), {5, 0}, {5, 24});
    ASSERT_TRUE(std::holds_alternative<DerivedCenterline>(derived));
    const auto& route = std::get<DerivedCenterline>(derived).route;
    for (const LineColumn p : route) {
        EXPECT_NE(river(p.line, p.column), 0);
        if (p.column >= 10 && p.column <= 14) {
            EXPECT_EQ(p.line, 3) << "column " << p.column;  // the middle of the wide arm
        }
        if (p.column <= 3 || p.column >= 21) {
            EXPECT_GE(p.line, 4) << "column " << p.column;  // toward the middle of the whole channel
        }
    }
}

}  // namespace
}  // namespace talvane
