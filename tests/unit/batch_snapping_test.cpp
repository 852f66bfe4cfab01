// Points off the centerline moved onto it within --snap: the start to any centerline pixel, the
// other points only to pixels the network reaches from the start, distances in map units.
#include "snapping.h"

#include <gtest/gtest.h>

#include <vector>

namespace talvane {
namespace {

// A line along line 0 from column 0 to 5, and a piece apart at line 4, columns 8 and 9.
const std::vector<LineColumn> centerline{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {4, 8}, {4, 9}};

TEST(Snapping, MovesPointsToTheNearestReachedPixelWithinTheDistance)
{
    const struct {
        const char* name;
        std::vector<Gauge> gauges;
        double snap;
        std::vector<LineColumn> after;
        std::vector<int> moved;  // the gauges moved, in order
    } cases[] = {
        {"nothing moves without --snap", {{{1, 0}, 10}, {{1, 5}, 11}}, 0.0, {{1, 0}, {1, 5}}, {}},
        {"the start and the end a pixel off", {{{1, 0}, 10}, {{1, 5}, 11}}, 1.0, {{0, 0}, {0, 5}}, {0, 1}},
        {"diagonally, sqrt(2) away", {{{0, 0}, 10}, {{1, 6}, 11}}, 1.5, {{0, 0}, {0, 5}}, {1}},
        {"beyond the distance a point stays", {{{0, 0}, 10}, {{2, 5}, 11}}, 1.5, {{0, 0}, {2, 5}}, {}},
        // 3,7 lies sqrt(2) from the piece apart, which nothing reaches, and sqrt(13) from 0,5.
        {"only to a pixel the network reaches", {{{0, 0}, 10}, {{0, 4}, 11}, {{3, 7}, 10.5}}, 4.0,
         {{0, 0}, {0, 4}, {0, 5}}, {2}},
        {"points on the centerline stay", {{{0, 1}, 10}, {{4, 9}, 11}}, 9.0, {{0, 1}, {4, 9}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Gauge> gauges = c.gauges;
        std::vector<std::string> names(gauges.size(), "a point");
        const std::vector<SnappedPoint> moved = snap_gauges(centerline, gauges, names, c.snap, 0.0, PixelSpacing());
        std::vector<LineColumn> after;
        for (const Gauge& g : gauges)
            after.push_back(g.at);
        EXPECT_EQ(after, c.after);
        std::vector<int> which;
        for (const SnappedPoint& s : moved) {
            which.push_back(s.gauge);
            EXPECT_EQ(s.from, c.gauges[static_cast<std::size_t>(s.gauge)].at);
            EXPECT_EQ(s.to, gauges[static_cast<std::size_t>(s.gauge)].at);
        }
        EXPECT_EQ(which, c.moved);
    }
}

TEST(Snapping, DistancesInMapUnitsOnAGeoreferencedGrid)
{
    // Pixels 10 m wide and 30 m high: a line apart is three columns apart.
    const PixelSpacing spacing(Georeference{5, 10, std::array<double, 6>{0.0, 10.0, 0.0, 0.0, 0.0, -30.0}, ""});
    EXPECT_DOUBLE_EQ(spacing.between({0, 0}, {1, 0}), 30.0);
    EXPECT_DOUBLE_EQ(spacing.between({0, 0}, {0, 3}), 30.0);
    EXPECT_EQ(spacing.text(30.0), "30.00 map units");
    EXPECT_EQ(PixelSpacing().text(1.0), "1.00 pixel");
    // 1,3 lies a line below 0,3, 30 m away; 0,2 and 0,4 lie 31.62 m away.
    std::vector<Gauge> gauges{{{0, 0}, 10}, {{1, 3}, 11}};
    const std::vector<SnappedPoint> moved =
        snap_gauges(centerline, gauges, {"--start 0,0", "--end 1,3"}, 30.0, 0.0, spacing);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].to, (LineColumn{0, 3}));
    EXPECT_EQ(moved[0].distance_text, "30.00 map units");
    EXPECT_EQ(snap_hint(30.004), "; --snap 30.01 moves it there");
}

}  // namespace
}  // namespace talvane
