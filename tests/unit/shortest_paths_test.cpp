// The search over steps and gaps leaves every pixel the distance and the predecessor that a search
// offering every pair in turn leaves, to the bit: the same sums in the same order, ties going to
// the pixel taken first. Pixels on every other line and column lie in line in many ways, where the
// sums' rounding decides between paths as long as each other.
#include "shortest_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "random_draw.h"

namespace talvane::network {
namespace {

using test::Draw;

// Takes the nearest pixel not taken yet, the first in raster order of those as near, and offers
// every other pixel a step or a gap from it.
ShortestPaths every_pair_in_turn(const std::vector<LineColumn>& pixels, const std::vector<int>& piece, double max_gap,
                                 const std::vector<int>& sources)
{
    const std::size_t n = pixels.size();
    ShortestPaths paths{std::vector<double>(n, not_reached), std::vector<int>(n, none)};
    for (const int s : sources)
        paths.distance[at(s)] = 0.0;
    std::vector<bool> taken(n, false);
    for (;;) {
        int p = none;
        for (int q = 0; q < static_cast<int>(n); ++q)
            if (!taken[at(q)] && paths.distance[at(q)] != not_reached &&
                (p == none || paths.distance[at(q)] < paths.distance[at(p)]))
                p = q;
        if (p == none)
            return paths;
        taken[at(p)] = true;
        for (int q = 0; q < static_cast<int>(n); ++q) {
            const double width = straight_distance(pixels[at(p)], pixels[at(q)]);
            const bool step = q != p && eight_neighbours(pixels[at(p)], pixels[at(q)]);
            const bool gap = max_gap >= 2.0 && piece[at(p)] != piece[at(q)] && width <= max_gap;
            if ((step || gap) && paths.distance[at(p)] + width < paths.distance[at(q)]) {
                paths.distance[at(q)] = paths.distance[at(p)] + width;
                paths.parent[at(q)] = p;
            }
        }
    }
}

struct Centerline {
    std::vector<LineColumn> pixels;  // in raster order
};

// Scattered pixels, every other line and column at times, and a few wandering lines broken here
// and there, on up to 70 lines and columns so that gaps wider than 32 meet boxes their parent's
// gap covers.
Centerline drawn(Draw& d)
{
    const int lines = 8 + d.below(63);
    const int columns = 8 + d.below(63);
    std::vector<std::vector<bool>> on(static_cast<std::size_t>(lines), std::vector<bool>(static_cast<std::size_t>(columns)));
    const bool lattice = d.chance(40);
    const int scatter = lattice ? 100 - d.below(20) : d.below(12);
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j)
            if (!lattice || (i % 2 == 0 && j % 2 == 0))
                on[at(i)][at(j)] = d.chance(scatter);
    for (int line = d.below(3); line > 0; --line)
        for (int i = d.below(lines), j = 0; j < columns; ++j) {
            on[at(i)][at(j)] = on[at(i)][at(j)] || d.chance(85);
            i = std::clamp(i + d.from(-1, 1), 0, lines - 1);
        }
    Centerline c;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j)
            if (on[at(i)][at(j)])
                c.pixels.push_back({i, j});
    return c;
}

TEST(ShortestPaths, EveryDistanceAndPredecessorAsEveryPairOfferedInTurnLeavesThem)
{
    const double gaps[] = {0.0, 2.5, 8.0, 33.0, 50.0, 1e12};
    int compared = 0;
    for (std::uint32_t seed = 1; seed <= 80; ++seed) {
        Draw d(seed);
        const Centerline c = drawn(d);
        if (c.pixels.size() < 2)
            continue;
        const double max_gap = gaps[d.below(6)];
        // One source, as the walk from the start; or many, as the branches' search from the route.
        std::vector<int> sources;
        for (int count = d.chance(50) ? 1 : 1 + d.below(12); count > 0; --count)
            sources.push_back(d.below(static_cast<int>(c.pixels.size())));
        std::sort(sources.begin(), sources.end());
        sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << c.pixels.size() << " pixels, max_gap "
                                          << max_gap << ", " << sources.size() << " sources");

        const CenterlineIndex index(c.pixels);
        GapJoins joins(index, max_gap);
        const ShortestPaths found = shortest_paths(index, build_steps(index), joins, sources);
        const ShortestPaths expected = every_pair_in_turn(c.pixels, pieces_of(index), max_gap, sources);
        for (std::size_t p = 0; p < c.pixels.size(); ++p) {
            ASSERT_EQ(found.distance[p], expected.distance[p]) << "pixel " << c.pixels[p].line << "," << c.pixels[p].column;
            ASSERT_EQ(found.parent[p], expected.parent[p]) << "pixel " << c.pixels[p].line << "," << c.pixels[p].column;
        }
        ++compared;
    }
    EXPECT_GT(compared, 70);
}

}  // namespace
}  // namespace talvane::network
