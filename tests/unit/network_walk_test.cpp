// The network walk on small drawn centerlines: staircases, forks, gaps, pixels nothing reaches,
// gauges on and off the network, falling water, and distance along diagonal and straight steps.
#include "network_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "grids.h"
#include "river_generator.h"

namespace talvane {
namespace {

using test::make_bytes;

// Tests write the expected pixels and altitudes line by line, and by column within a line, and
// pair them with this list by index. The order in which the pixels come out of the drawing is
// therefore part of what is tested.
std::vector<LineColumn> centerline_of(const std::vector<const char*>& rows)
{
    return pixels_at_one(make_bytes(rows).view());
}

// An empty altitude says that nothing reaches the pixel and that the walk must leave it without a
// value. That differs from an altitude of 0 cm, which is a value.
struct Expected {
    LineColumn at;
    std::optional<int> altitude_cm;
};

// The cases fill this aggregate by position, so reordering the fields or inserting one in the
// middle shifts the values of the table. A new count belongs at the end with a default: arms
// stands there, and the cases that leave it out expect 0.
struct WalkCase {
    std::string name;
    std::vector<const char*> rows;
    Gauge start, end;
    std::vector<Gauge> gauges;
    // In pixel sizes, measured between the two pixels on either side of the hole. With 0.0 no gap
    // is bridged, and only 8-neighbours are connected.
    double max_gap = 0.0;
    Interpolation interpolation = Interpolation::steps;
    bool allow_decrease = false;
    std::vector<Expected> altitudes;  // every centerline pixel
    // Counts both ends and the corners of staircases, not only the pixels of the shortest path:
    // the first staircase has 10 route pixels, 3 of them corners that a diagonal step would skip.
    int route_pixels = 0;
    // Corners on the route and on branches together. The staircase on a branch expects 2 though
    // its route is straight, and the island expects 2 for the upper corners of its arm.
    int staircase_pixels = 0;
    // An arm between two junctions on the route counts as two branches, one from each junction to
    // the place where they meet, so the island cases expect 2 branches and 1 arm.
    int branches = 0;
    int gaps = 0;
    int unreached = 0;
    int arms = 0;
};

// The caller draws the pixels and keeps them, because the result is indexed by position in that
// same list. The braces follow the field order of the walk's input.
std::variant<NetworkWalk, NetworkWalkError> walk(const WalkCase& c, const std::vector<LineColumn>& pixels)
{
    return walk_network({pixels, c.start, c.end, c.gauges, c.max_gap, c.interpolation, c.allow_decrease});
}

// Each drawing is walked once and each of its pixels is compared. With steps, the expected
// centimetres are cut off: 10.625 m gives 1062. With distance, they are rounded to the nearest:
// 10.3694 m gives 1037. A gauge's own pixel shows the gauge's altitude whatever the steps before
// it add up to.
TEST(NetworkWalk, ValuesEveryPixelItReaches)
{
    const std::vector<const char*> island = {"0111110",
                                             "0100010",
                                             "1111111"};
    // Steps of 0.25 m or 0.125 m are exact in binary, so cutting to centimetres is predictable;
    // new cases should keep to such steps unless inexact ones are their subject. On the gauged
    // arm, 10.25 m to 11.0 m over 4 steps gives 0.1875 m each, hence 1043, 1062 and 1081; the
    // other 0.25 m gives 0.0625 m each, hence 1106, 1112 and 1118.
    const std::vector<WalkCase> cases{
        {"a staircase is one line: its corners are route pixels with a step each",
         {"1100000",
          "0110000",
          "0011000",
          "0001111"},
         {{0, 0}, 10.0}, {{3, 6}, 12.25}, {}, 0.0, Interpolation::steps, false,
         {{{0, 0}, 1000}, {{0, 1}, 1025}, {{1, 1}, 1050}, {{1, 2}, 1075}, {{2, 2}, 1100},
          {{2, 3}, 1125}, {{3, 3}, 1150}, {{3, 4}, 1175}, {{3, 5}, 1200}, {{3, 6}, 1225}},
         10, 3, 0, 0, 0},
        {"a fork: the gauged branch climbs from its junction to its gauge, the other holds level",
         {"0000010",
          "1111111",
          "0001000",
          "0001000",
          "0001000"},
         {{1, 0}, 10.0}, {{1, 6}, 11.5}, {{{4, 3}, 11.5}}, 0.0, Interpolation::steps, false,
         {{{0, 5}, 1125}, {{1, 0}, 1000}, {{1, 1}, 1025}, {{1, 2}, 1050}, {{1, 3}, 1075}, {{1, 4}, 1100},
          {{1, 5}, 1125}, {{1, 6}, 1150}, {{2, 3}, 1100}, {{3, 3}, 1125}, {{4, 3}, 1150}},
         7, 0, 2, 0, 0},
        {"a staircase on a branch is one line too",
         {"11111",
          "01000",
          "01100",
          "00110"},
         {{0, 0}, 10.0}, {{0, 4}, 11.0}, {{{3, 3}, 11.5}}, 0.0, Interpolation::steps, false,
         {{{0, 0}, 1000}, {{0, 1}, 1025}, {{0, 2}, 1050}, {{0, 3}, 1075}, {{0, 4}, 1100},
          {{1, 1}, 1050}, {{2, 1}, 1075}, {{2, 2}, 1100}, {{3, 2}, 1125}, {{3, 3}, 1150}},
         5, 2, 1, 0, 0},
        {"a gauge on the route splits it in two stretches of their own steps",
         {"11111"},
         {{0, 0}, 10.0}, {{0, 4}, 11.25}, {{{0, 1}, 10.5}}, 0.0, Interpolation::steps, false,
         {{{0, 0}, 1000}, {{0, 1}, 1050}, {{0, 2}, 1075}, {{0, 3}, 1100}, {{0, 4}, 1125}},
         5, 0, 0, 0, 0},
        {"a gauge's pixel holds its own altitude where the steps before it fall short of it",
         {"11111111"},
         // five steps of 0.1 m reach 10.4999... m; the next stretch starts again from 10.5 m; the
         // end holds 10.7 m, whose product by 100 is 1069.999...
         {{0, 0}, 10.0}, {{0, 7}, 10.7}, {{{0, 5}, 10.5}}, 0.0, Interpolation::steps, false,
         {{{0, 0}, 1000}, {{0, 1}, 1009}, {{0, 2}, 1019}, {{0, 3}, 1029}, {{0, 4}, 1039}, {{0, 5}, 1050},
          {{0, 6}, 1059}, {{0, 7}, 1070}},
         8, 0, 0, 0, 0},
        {"a gap no wider than the allowed one is bridged and counts one step",
         {"11100111"},
         {{0, 0}, 10.0}, {{0, 7}, 11.25}, {}, 3.0, Interpolation::steps, false,
         {{{0, 0}, 1000}, {{0, 1}, 1025}, {{0, 2}, 1050}, {{0, 5}, 1075}, {{0, 6}, 1100}, {{0, 7}, 1125}},
         6, 0, 0, 1, 0},
        {"across a bridged gap the distance counts its width",
         {"11100111"},
         {{0, 0}, 10.0}, {{0, 7}, 10.4305}, {}, 3.0, Interpolation::distance, false,
         // 6.15 cm per pixel size, rounded to the nearest centimetre: no value lies near a half
         {{{0, 0}, 1000}, {{0, 1}, 1006}, {{0, 2}, 1012}, {{0, 5}, 1031}, {{0, 6}, 1037}, {{0, 7}, 1043}},
         6, 0, 0, 1, 0},
        {"distance grows by sqrt(2) on a diagonal step and by 1 on a straight one",
         {"1000",
          "0100",
          "0011"},
         // total 2 sqrt(2) + 1 = 3.828; sqrt(2) / 3.828 = 0.3694 and 2 sqrt(2) / 3.828 = 0.7388 of 1 m
         {{0, 0}, 10.0}, {{2, 3}, 11.0}, {}, 0.0, Interpolation::distance, false,
         {{{0, 0}, 1000}, {{1, 1}, 1037}, {{2, 2}, 1074}, {{2, 3}, 1100}},
         4, 0, 0, 0, 0},
        {"pixels that nothing reaches keep no value",
         {"1111000",
          "0000000",
          "0000011",
          "0000010"},
         {{0, 0}, 10.0}, {{0, 3}, 10.75}, {}, 0.0, Interpolation::steps, false,
         {{{0, 0}, 1000}, {{0, 1}, 1025}, {{0, 2}, 1050}, {{0, 3}, 1075},
          {{2, 5}, std::nullopt}, {{2, 6}, std::nullopt}, {{3, 5}, std::nullopt}},
         4, 0, 0, 0, 3},
        {"with falling water allowed, the steps go down and up again",
         {"11111"},
         {{0, 0}, 10.0}, {{0, 4}, 10.0}, {{{0, 2}, 9.5}}, 0.0, Interpolation::steps, true,
         {{{0, 0}, 1000}, {{0, 1}, 975}, {{0, 2}, 950}, {{0, 3}, 975}, {{0, 4}, 1000}},
         5, 0, 0, 0, 0},
        // An island: the arm leaves the route at 2,1 (10.25 m) and rejoins it at 2,5 (11.25 m),
        // 8 pixels on, its corners taken in; its two branches meet between 0,3 and 0,4.
        {"an arm around an island steps from one junction to the other, 0.125 m a pixel",
         island, {{2, 0}, 10.0}, {{2, 6}, 11.5}, {}, 0.0, Interpolation::steps, false,
         {{{0, 1}, 1050}, {{0, 2}, 1062}, {{0, 3}, 1075}, {{0, 4}, 1087}, {{0, 5}, 1100},
          {{1, 1}, 1037}, {{1, 5}, 1112},
          {{2, 0}, 1000}, {{2, 1}, 1025}, {{2, 2}, 1050}, {{2, 3}, 1075}, {{2, 4}, 1100}, {{2, 5}, 1125}, {{2, 6}, 1150}},
         7, 2, 2, 0, 0, 1},
        {"an arm runs upstream from its lower junction, whichever branch that is",
         island, {{2, 6}, 10.0}, {{2, 0}, 11.5}, {}, 0.0, Interpolation::steps, false,
         {{{0, 1}, 1100}, {{0, 2}, 1087}, {{0, 3}, 1075}, {{0, 4}, 1062}, {{0, 5}, 1050},
          {{1, 1}, 1112}, {{1, 5}, 1037},
          {{2, 0}, 1150}, {{2, 1}, 1125}, {{2, 2}, 1100}, {{2, 3}, 1075}, {{2, 4}, 1050}, {{2, 5}, 1025}, {{2, 6}, 1000}},
         7, 2, 2, 0, 0, 1},
        {"with distance, an arm is linear in the distance along it",
         // 4 + 2 sqrt(2) = 6.828 pixel sizes from junction to junction: 1 m over it
         island, {{2, 0}, 10.0}, {{2, 6}, 11.5}, {}, 0.0, Interpolation::distance, false,
         {{{0, 1}, 1050}, {{0, 2}, 1060}, {{0, 3}, 1075}, {{0, 4}, 1090}, {{0, 5}, 1100},
          {{1, 1}, 1040}, {{1, 5}, 1110},
          {{2, 0}, 1000}, {{2, 1}, 1025}, {{2, 2}, 1050}, {{2, 3}, 1075}, {{2, 4}, 1100}, {{2, 5}, 1125}, {{2, 6}, 1150}},
         7, 2, 2, 0, 0, 1},
        {"a gauge on an arm splits it in two stretches of their own steps",
         island, {{2, 0}, 10.0}, {{2, 6}, 11.5}, {{{0, 3}, 11.0}}, 0.0, Interpolation::steps, false,
         {{{0, 1}, 1062}, {{0, 2}, 1081}, {{0, 3}, 1100}, {{0, 4}, 1106}, {{0, 5}, 1112},
          {{1, 1}, 1043}, {{1, 5}, 1118},
          {{2, 0}, 1000}, {{2, 1}, 1025}, {{2, 2}, 1050}, {{2, 3}, 1075}, {{2, 4}, 1100}, {{2, 5}, 1125}, {{2, 6}, 1150}},
         7, 2, 2, 0, 0, 1},
        {"an arm broken by a gap no wider than allowed is one arm, the gap's width counting as distance",
         {"0110110",
          "0100010",
          "1111111"},
         {{2, 0}, 10.0}, {{2, 6}, 11.5}, {}, 2.0, Interpolation::distance, false,
         {{{0, 1}, 1050}, {{0, 2}, 1060}, {{0, 4}, 1090}, {{0, 5}, 1100},
          {{1, 1}, 1040}, {{1, 5}, 1110},
          {{2, 0}, 1000}, {{2, 1}, 1025}, {{2, 2}, 1050}, {{2, 3}, 1075}, {{2, 4}, 1100}, {{2, 5}, 1125}, {{2, 6}, 1150}},
         7, 2, 2, 0, 0, 1},
        {"across a gap wider than allowed, two dead-end branches each level with its junction",
         {"0110110",
          "0100010",
          "1111111"},
         {{2, 0}, 10.0}, {{2, 6}, 11.5}, {}, 0.0, Interpolation::distance, false,
         {{{0, 1}, 1025}, {{0, 2}, 1025}, {{0, 4}, 1125}, {{0, 5}, 1125},
          {{1, 1}, 1025}, {{1, 5}, 1125},
          {{2, 0}, 1000}, {{2, 1}, 1025}, {{2, 2}, 1050}, {{2, 3}, 1075}, {{2, 4}, 1100}, {{2, 5}, 1125}, {{2, 6}, 1150}},
         7, 2, 2, 0, 0, 0},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pixels = centerline_of(c.rows);
        const auto result = walk(c, pixels);
        // Stops here on an error result, since the std::get below would throw on it.
        ASSERT_TRUE(std::holds_alternative<NetworkWalk>(result));
        const auto& w = std::get<NetworkWalk>(result);
        // Must come before the loop, which indexes the expected altitudes with the positions of
        // the pixels.
        ASSERT_EQ(pixels.size(), c.altitudes.size());
        for (std::size_t p = 0; p < pixels.size(); ++p) {
            // Checks the table itself: if an entry is missing or out of order, this shows it,
            // rather than an altitude compared with that of another pixel.
            EXPECT_EQ(pixels[p], c.altitudes[p].at);
            // Compares the optionals, not their contents, so an unreached pixel that got a value
            // fails as well as a reached one that got none.
            EXPECT_EQ(w.pixels[p].altitude_cm, c.altitudes[p].altitude_cm)
                << "at " << pixels[p].line << ", " << pixels[p].column;
        }
        EXPECT_EQ(w.facts.route_pixels, c.route_pixels);
        EXPECT_EQ(w.facts.staircase_pixels, c.staircase_pixels);
        EXPECT_EQ(static_cast<int>(w.facts.branches.size()), c.branches);
        EXPECT_EQ(static_cast<int>(w.facts.gaps.size()), c.gaps);
        EXPECT_EQ(w.facts.unreached_pixels, c.unreached);
        EXPECT_EQ(static_cast<int>(w.facts.arms.size()), c.arms);
        // The profile leaves out just the pixels nothing reaches; corners, branches and arms are
        // all in it.
        EXPECT_EQ(w.profile.size(), pixels.size() - static_cast<std::size_t>(c.unreached));
    }
}

// One drawing holds a gap, a junction, a gauged branch and an unreached pixel, so the figures can
// be checked against each other. By distance the gap counts 3, which makes the route 7 long
// although it has only 6 pixels.
TEST(NetworkWalk, ReportsWhereBranchesGapsAndGaugesLie)
{
    // A route along line 1 with a gap of 3 at columns 3-5, a branch down from column 2 and a
    // stray pixel farther than the gap allowed.
    const auto pixels = centerline_of({"00000000",
                                       "11100111",
                                       "00100000",
                                       "00100000",
                                       "00000000",
                                       "00000001"});
    // Gauges are numbered with the start as 0, the end as 1 and the listed ones from 2 on, in the
    // order of the list. The results below and the errors of the later tests use these numbers.
    const Gauge gauges[] = {{{3, 2}, 10.5}};
    const auto result = walk_network({pixels, {{1, 0}, 10.0}, {{1, 7}, 11.0}, gauges, 3.0, Interpolation::distance});
    ASSERT_TRUE(std::holds_alternative<NetworkWalk>(result));
    const auto& w = std::get<NetworkWalk>(result);

    EXPECT_EQ(w.facts.route_pixels, 6);
    // Two steps of 1, the gap of 3 and two more steps of 1.
    EXPECT_DOUBLE_EQ(w.facts.route_length, 7.0);
    // The junction 1,2 belongs to the route, so the branch counts only 2,2 and 3,2. Its length of
    // 2 does include the step from the junction.
    EXPECT_EQ(w.facts.branch_pixels, 2);
    EXPECT_EQ(w.facts.junctions, 1);
    ASSERT_EQ(w.facts.branches.size(), 1u);
    EXPECT_EQ(w.facts.branches[0].junction, (LineColumn{1, 2}));
    EXPECT_DOUBLE_EQ(w.facts.branches[0].junction_distance, 2.0);
    EXPECT_EQ(w.facts.branches[0].pixels, 2);
    EXPECT_DOUBLE_EQ(w.facts.branches[0].length, 2.0);
    ASSERT_EQ(w.facts.gaps.size(), 1u);
    // A gap is named by the pixels on its two sides, in the direction of the route. Its width is
    // the distance between them: columns 2 and 5 are 3 apart with two empty columns in between.
    EXPECT_EQ(w.facts.gaps[0].from, (LineColumn{1, 2}));
    EXPECT_EQ(w.facts.gaps[0].to, (LineColumn{1, 5}));
    EXPECT_DOUBLE_EQ(w.facts.gaps[0].width, 3.0);
    // The stray pixel at 5,7 is 4 from its nearest neighbour, 1,7, and so beyond the allowed 3.
    EXPECT_EQ(w.facts.unreached_pixels, 1);
    // The box is optional and is read just below. With a single unreached pixel, its first and
    // last corner are the same.
    ASSERT_TRUE(w.facts.unreached_box);
    EXPECT_EQ(w.facts.unreached_box->first, (LineColumn{5, 7}));
    EXPECT_EQ(w.facts.unreached_box->last, (LineColumn{5, 7}));

    // The start and the end are listed too, ahead of the one gauge passed in.
    ASSERT_EQ(w.facts.gauges.size(), 3u);
    EXPECT_EQ(w.facts.gauges[1].branch, route_branch);
    // Positions count pixels from 0 at the start, whereas distances count pixel sizes: the end is
    // the sixth pixel, at position 5, but lies 7.0 from the start because of the gap.
    EXPECT_EQ(w.facts.gauges[1].position, 5);
    EXPECT_DOUBLE_EQ(w.facts.gauges[1].distance, 7.0);
    // The branch found at index 0 of the branches has the number 1 here; the route has its own
    // constant.
    EXPECT_EQ(w.facts.gauges[2].branch, 1);
    // On a branch the position counts from the junction, so the branch's first pixel is at 1 and
    // the gauge, on the second, at 2. The distance runs on from the junction's: 2 along the route
    // and 2 down the branch.
    EXPECT_EQ(w.facts.gauges[2].position, 2);
    EXPECT_DOUBLE_EQ(w.facts.gauges[2].distance, 4.0);
    EXPECT_DOUBLE_EQ(w.facts.gauges[2].altitude_m, 10.5);

    // The route first, then the branch from its junction outward.
    std::vector<LineColumn> profile;
    for (const int p : w.profile)
        profile.push_back(pixels[static_cast<std::size_t>(p)]);
    const std::vector<LineColumn> expected{{1, 0}, {1, 1}, {1, 2}, {1, 5}, {1, 6}, {1, 7}, {2, 2}, {3, 2}};
    EXPECT_EQ(profile, expected);
    // The junction at 2/7 of the rise; the branch from 10.2857 m to its gauge at 10.5 m, rounded.
    const auto altitude_at = [&](LineColumn at) {
        // Looks a pixel up by its place in the drawing, so the checks below do not depend on its
        // index. A place that is not on the centerline gives an empty altitude, which equals none
        // of the expected values.
        for (std::size_t p = 0; p < pixels.size(); ++p)
            if (pixels[p] == at)
                return w.pixels[p].altitude_cm;
        return std::optional<int>();
    };
    EXPECT_EQ(altitude_at({1, 2}), 1029);
    // Halfway from the junction to the gauge: (10.2857 + 10.5) / 2 = 10.3929 m, rounded to 1039.
    // The branch starts from the junction's unrounded altitude.
    EXPECT_EQ(altitude_at({2, 2}), 1039);
    EXPECT_EQ(altitude_at({3, 2}), 1050);
}

// An arm has a length of its own, but its pixels take distances that fit between those of its
// junctions on the route. Here 6.83 pixel sizes of arm are shrunk onto the 4 between 2,1 and 2,5,
// so the distances at both ends agree with the route.
TEST(NetworkWalk, AnArmsDistanceRunsFromOneJunctionsToTheOthers)
{
    const auto pixels = centerline_of({"0111110",
                                       "0100010",
                                       "1111111"});
    const auto result = walk_network({pixels, {{2, 0}, 10.0}, {{2, 6}, 11.5}, {}});
    ASSERT_TRUE(std::holds_alternative<NetworkWalk>(result));
    const auto& w = std::get<NetworkWalk>(result);
    ASSERT_EQ(w.facts.arms.size(), 1u);
    const Arm& arm = w.facts.arms[0];
    // The first end is the one nearer the start of the route, and the distances of both ends are
    // those on the route.
    EXPECT_EQ(arm.first_end, (LineColumn{2, 1}));
    EXPECT_DOUBLE_EQ(arm.first_distance, 1.0);
    EXPECT_EQ(arm.second_end, (LineColumn{2, 5}));
    EXPECT_DOUBLE_EQ(arm.second_distance, 5.0);
    EXPECT_EQ(arm.pixels, 7);
    EXPECT_DOUBLE_EQ(arm.length, 4.0 + 2.0 * std::sqrt(2.0));
    // The place where the branches from the two junctions touch. 0,3 is 2 + sqrt(2) from either
    // junction and goes with the first; 0,4 is nearer the second. A width of 1 is a plain step,
    // not a bridged gap.
    EXPECT_EQ(arm.meets.from, (LineColumn{0, 3}));
    EXPECT_EQ(arm.meets.to, (LineColumn{0, 4}));
    EXPECT_DOUBLE_EQ(arm.meets.width, 1.0);
    // The arm's 6.83 pixel sizes map onto the route's 4 between its junctions, 0.586 for each.
    const double scale = 4.0 / (4.0 + 2.0 * std::sqrt(2.0));
    // Distances along the arm before scaling, from the first junction. The corners 0,1 and 0,5 are
    // off the shortest path and stand in the middle of the diagonal that passes them, hence the
    // sqrt(0.5).
    const std::vector<std::pair<LineColumn, double>> along{
        {{1, 1}, 1.0},
        {{0, 1}, 1.0 + std::sqrt(0.5)},
        {{0, 2}, 1.0 + std::sqrt(2.0)},
        {{0, 3}, 2.0 + std::sqrt(2.0)},
        {{0, 4}, 3.0 + std::sqrt(2.0)},
        {{0, 5}, 3.0 + std::sqrt(2.0) + std::sqrt(0.5)},
        {{1, 5}, 3.0 + 2.0 * std::sqrt(2.0)}};
    for (const auto& [at, distance_along] : along) {
        SCOPED_TRACE(std::to_string(at.line) + "," + std::to_string(at.column));
        const auto p = std::find(pixels.begin(), pixels.end(), at) - pixels.begin();
        // The leading 1.0 is the route distance of junction 2,1. At 0,3, the middle of the arm,
        // this gives 1 + 3.4142 * 0.5858 = 3, the middle of the route between the junctions.
        EXPECT_NEAR(w.pixels[static_cast<std::size_t>(p)].distance, 1.0 + distance_along * scale, 1e-12);
    }
    // The profile lists each branch by distance: the arm reads from one junction to the other.
    std::vector<LineColumn> profile;
    for (const int p : w.profile)
        profile.push_back(pixels[static_cast<std::size_t>(p)]);
    // The route comes first, then the arm as one run from 1,1 to 1,5, although it was found as two
    // branches. If each branch were listed from its own junction outward, 1,5 would come before
    // 0,5 and 0,4.
    const std::vector<LineColumn> expected{{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6},
                                           {1, 1}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 5}};
    EXPECT_EQ(profile, expected);
}

// The second arm can only be placed once the first has its altitudes, as one of its ends is a
// pixel of the first arm and not of the route.
TEST(NetworkWalk, ArmsOffArmsRunBetweenTheirOwnEnds)
{
    // Three arms up from the route at 3,1, 3,4 and 3,7 meet along line 0: the longest loop is an
    // arm between two junctions, and the other an arm from it to the third junction.
    const auto pixels = centerline_of({"011111110",
                                       "010010010",
                                       "010010010",
                                       "111111111"});
    const auto result = walk_network({pixels, {{3, 0}, 10.0}, {{3, 8}, 12.0}, {}});
    ASSERT_TRUE(std::holds_alternative<NetworkWalk>(result));
    const auto& w = std::get<NetworkWalk>(result);
    ASSERT_EQ(w.facts.arms.size(), 2u);
    EXPECT_EQ(w.facts.arms[0].first_end.line, 3);
    EXPECT_EQ(w.facts.arms[0].second_end.line, 3);
    // A line above 3 means that the arm starts on the first arm. Just where it does so is left
    // open; the other end is fixed to the junction at 3,7.
    EXPECT_LT(w.facts.arms[1].first_end.line, 3);
    EXPECT_EQ(w.facts.arms[1].second_end, (LineColumn{3, 7}));
}

// Compares neighbouring pixels rather than fixed altitudes, so it holds whichever way the loops
// are split into arms. A part left level with its junction while the channel beside it climbs
// shows up as a step above the limit.
TEST(NetworkWalk, NoStepAlongTheArmsOfABraid)
{
    struct Braid {
        std::string name;
        std::vector<const char*> rows;
        Gauge end;
        int arms_below;  // the last line of the arms, above the route
        int arms;
        // In centimetres. The first route climbs 2 m in 8 steps, or 25 cm a step; the second
        // climbs 10 m in 18 steps, and three of those are 166.7 cm, rounded up to 167.
        int most_rise_cm;
    };
    const std::vector<Braid> braids{
        {"arms off arms meeting along line 0: at most the route's 0.25 m a pixel",
         {"011111110",
          "010010010",
          "010010010",
          "111111111"},
         {{3, 8}, 12.0}, 2, 2, 25},
        // The island's arm takes a loop up to line 0 between 3,4 and 3,14, and a cross channel
        // from the route meets line 3 at 3,10: the piece of line 3 beyond it, off the arm along
        // the cross channel, meets the outer arm, and is an arm too, not a level branch beside it.
        {"a branch off an arm off an arm that meets the first arm is an arm, within 3 route steps",
         {"0000000111110000000",
          "0000001000001000000",
          "0000010000000100000",
          "0001111111111111000",
          "0010000001100000100",
          "0100000010000000010",
          "1111111111111111111"},
         {{6, 18}, 20.0}, 3, 3, 167},
    };
    for (const Braid& braid : braids) {
        SCOPED_TRACE(braid.name);
        const auto pixels = centerline_of(braid.rows);
        // The route is the last line of each drawing, entered at its first column.
        const LineColumn start{static_cast<int>(braid.rows.size()) - 1, 0};
        const auto result = walk_network({pixels, {start, 10.0}, braid.end, {}});
        ASSERT_TRUE(std::holds_alternative<NetworkWalk>(result));
        const auto& w = std::get<NetworkWalk>(result);
        EXPECT_EQ(static_cast<int>(w.facts.arms.size()), braid.arms);
        // From every pixel above the route to its neighbour along a line or a column.
        for (std::size_t p = 0; p < pixels.size(); ++p)
            for (std::size_t q = 0; q < pixels.size(); ++q) {
                const LineColumn a = pixels[p], b = pixels[q];
                // A sum of 1 leaves out diagonal neighbours as well as the pixel itself.
                const bool neighbours = std::abs(a.line - b.line) + std::abs(a.column - b.column) == 1;
                if (a.line <= braid.arms_below && b.line <= braid.arms_below && neighbours) {
                    // Reading the altitudes without a check needs each pixel to be reached, which
                    // holds as long as the drawings are connected.
                    EXPECT_LE(std::abs(*w.pixels[p].altitude_cm - *w.pixels[q].altitude_cm), braid.most_rise_cm)
                        << a.line << "," << a.column << " " << b.line << "," << b.column;
                }
            }
    }
}

// Here the loop hangs from a branch instead of the route, so its lower end is a fork within that
// branch. The junction at 9,10 stands at 11.0 m, halfway up the route, and the branch climbs from
// there to 12.5 m at its gauge. The side of the island that the way to the gauge does not take
// must climb along with the other.
TEST(NetworkWalk, AnIslandInADeadEndBranchIsAnArmFromItsForkToWhereItsSidesMeet)
{
    // The branch up from 9,10 to its gauge at 0,10 splits at 7,10 around an island: the way to
    // the gauge climbs one side; the other side, held level with the fork, stood 1.03 m below
    // the pixel beside it where the sides meet on line 2.
    const auto pixels = centerline_of({"0000000000100000000",
                                       "0000000000100000000",
                                       "0000000011111000000",
                                       "0000000010001000000",
                                       "0000000010001000000",
                                       "0000000010001000000",
                                       "0000000011111000000",
                                       "0000000000100000000",
                                       "0000000000100000000",
                                       "1111111111111111111"});
    const Gauge gauges[] = {{{0, 10}, 12.5}};
    for (const Interpolation interpolation : {Interpolation::steps, Interpolation::distance}) {
        SCOPED_TRACE(interpolation == Interpolation::steps ? "steps" : "distance");
        const auto result = walk_network({pixels, {{9, 0}, 10.0}, {{9, 18}, 11.8}, gauges, 0.0, interpolation});
        ASSERT_TRUE(std::holds_alternative<NetworkWalk>(result));
        const auto& w = std::get<NetworkWalk>(result);
        ASSERT_EQ(w.facts.arms.size(), 1u);
        // The fork at 7,10, not the junction with the route at 9,10: below the fork there is only
        // one channel.
        EXPECT_EQ(w.facts.arms[0].first_end, (LineColumn{7, 10}));
        EXPECT_EQ(w.facts.arms[0].second_end, (LineColumn{1, 10}));  // from 2,11, the longest way round
        EXPECT_EQ(w.facts.branches.size(), 1u);
        const auto altitude_at = [&](LineColumn at) {
            return *w.pixels[static_cast<std::size_t>(std::find(pixels.begin(), pixels.end(), at) - pixels.begin())]
                        .altitude_cm;
        };
        // Both sides rise from the fork to where they meet, within a step of each other there.
        EXPECT_LE(std::abs(altitude_at({2, 11}) - altitude_at({2, 10})), 15);
        // The straight sides of the island, columns 8 and 12, compared on the same line. A side
        // held level with the fork would fall further behind on each line.
        for (int line = 3; line <= 5; ++line)
            EXPECT_LE(std::abs(altitude_at({line, 12}) - altitude_at({line, 8})), 15) << line;
        // The sides could agree with each other and still both be flat; this makes sure that the
        // one at column 12 rises above the fork.
        EXPECT_LT(altitude_at({7, 10}), altitude_at({4, 12}));
    }
}

// The steepest step between 8-neighbouring centerline pixels, in altitude and in distance.
struct Steps {
    int altitude_cm = 0;
    double distance = 0.0;
};

// Relies on the pixels being listed line by line: the inner loop ends at the first pixel more than
// one line down, since no later one can be a neighbour. Each pair is looked at once. The altitudes
// are read unchecked, so each pixel must have been reached.
Steps steepest_steps(const std::vector<LineColumn>& pixels, const NetworkWalk& w)
{
    Steps most;
    for (std::size_t p = 0; p < pixels.size(); ++p)
        for (std::size_t q = p + 1; q < pixels.size() && pixels[q].line <= pixels[p].line + 1; ++q)
            if (std::abs(pixels[p].column - pixels[q].column) <= 1) {
                // The two maxima are kept apart and may come from different pairs of pixels.
                most.altitude_cm = std::max(most.altitude_cm, std::abs(*w.pixels[p].altitude_cm - *w.pixels[q].altitude_cm));
                most.distance = std::max(most.distance, std::abs(w.pixels[p].distance - w.pixels[q].distance));
            }
    return most;
}

// Runs each thickness, number of islands and interpolation over six seeds, and limits the step
// between neighbours in altitude and in distance. The same limits apply to all three thicknesses,
// which is what makes a thick line as smooth as a thin one.
TEST(NetworkWalk, AThickLineAroundIslandsIsAsSmoothAsAThinOne)
{
    // 1 cm a column: one island, then a ladder of three, drawn 1, 2 and 3 pixels thick. Taken
    // thread by thread, the side threads of a thick arm stood level with their junction, tens of
    // centimetres and 12 to 18 pixel sizes of distance from the arm beside them, and every two
    // side pixels from neighbouring junctions made an arm of their own.
    for (const int thickness : {1, 2, 3})
        for (const int islands : {1, 3})
            for (const Interpolation interpolation : {Interpolation::steps, Interpolation::distance})
                for (std::uint32_t seed = 1; seed <= 6; ++seed) {
                    SCOPED_TRACE(std::to_string(thickness) + " pixels thick, " + std::to_string(islands) +
                                 " islands, seed " + std::to_string(seed));
                    const test::SyntheticRiver river = test::make_thick_islands(thickness, islands, seed);
                    const auto pixels = pixels_at_one(river.centerline.view());
                    const int middle = river.centerline.columns() / 2;
                    // The gauge follows the slope of 1 cm a column: at column 50 it would read
                    // 100.54 m. It sits on the line of the start at the middle column, which has
                    // to be a centerline pixel, or the walk returns an error instead.
                    const Gauge gauges[] = {{{river.start_line, middle}, 100.04 + 0.01 * middle}};
                    const auto result = walk_network({pixels,
                                                      {{river.start_line, river.start_column}, river.start_altitude_m},
                                                      {{river.end_line, river.end_column}, river.end_altitude_m},
                                                      gauges, 0.0, interpolation});
                    ASSERT_TRUE(std::holds_alternative<NetworkWalk>(result));
                    const auto& w = std::get<NetworkWalk>(result);
                    EXPECT_EQ(w.facts.unreached_pixels, 0);
                    // The side pixels of a thick line are in the profile as well, although they
                    // belong to no thread.
                    EXPECT_EQ(w.profile.size(), pixels.size());
                    if (thickness > 1) {
                        // One arm for each island (a thin slanted rung makes tiny loops where
                        // it meets the route), each of two branches; side threads are no branches.
                        EXPECT_EQ(static_cast<int>(w.facts.arms.size()), islands);
                        // Neighbouring islands share a branch: one island gives 2 branches, and a
                        // ladder of three gives 4 rather than 6.
                        EXPECT_EQ(static_cast<int>(w.facts.branches.size()), islands + 1);
                        EXPECT_GT(w.facts.beside_threads, 0);
                    }
                    const Steps most = steepest_steps(pixels, w);
                    // In centimetres, against a slope of 1 cm a column.
                    EXPECT_LE(most.altitude_cm, 5);
                    EXPECT_LE(most.distance, 5.5);
                }
}

// Covers both directions between a thread and the pixels beside it: a gauge off the thread sets
// the altitude of a thread pixel, and the thread then gives its altitudes and distances to the
// pixels beside it.
TEST(NetworkWalk, AGaugeBesideTheThreadOfAThickLineLiesOnItsNearestThreadPixel)
{
    // Three lines thick: the route keeps to line 2, the shortest way from end to end, and the
    // lines above it are pared down to it; the gauge on line 0 sets the route's altitude below it.
    const auto pixels = centerline_of({"1111111111",
                                       "1111111111",
                                       "1111111111"});
    const Gauge gauges[] = {{{0, 5}, 10.9}};
    const auto result = walk_network({pixels, {{2, 0}, 10.0}, {{2, 9}, 11.0}, gauges});
    ASSERT_TRUE(std::holds_alternative<NetworkWalk>(result));
    const auto& w = std::get<NetworkWalk>(result);
    const auto pixel_at = [&](LineColumn at) {
        return w.pixels[static_cast<std::size_t>(std::find(pixels.begin(), pixels.end(), at) - pixels.begin())];
    };
    EXPECT_EQ(w.facts.route_pixels, 10);
    // The rest of the 30 pixels. They count neither as branches nor as unreached.
    EXPECT_EQ(w.facts.beside_threads, 20);
    EXPECT_TRUE(w.facts.branches.empty());
    EXPECT_EQ(pixel_at({2, 5}).altitude_cm, 1090);
    // The thread pixel takes the gauge's altitude but is not marked as a gauge; the mark stays on
    // the pixel where the gauge was placed.
    EXPECT_FALSE(pixel_at({2, 5}).gauge);
    EXPECT_EQ(pixel_at({0, 5}).altitude_cm, 1090);
    EXPECT_TRUE(pixel_at({0, 5}).gauge);
    // 18 cm a step from the start to the gauge (10.1799... m truncated), 2.5 cm from it to the
    // end; beside pixels level with the thread pixel below them.
    EXPECT_EQ(pixel_at({2, 1}).altitude_cm, 1017);
    EXPECT_EQ(pixel_at({0, 1}).altitude_cm, 1017);
    // Two steps past the gauge: 10.9 + 2 * 0.025 = 10.95 m. Its distance, checked next, is that of
    // 2,7.
    EXPECT_EQ(pixel_at({1, 7}).altitude_cm, 1095);
    EXPECT_EQ(pixel_at({1, 7}).distance, 7.0);
    ASSERT_EQ(w.facts.gauges.size(), 3u);
    // The place reported is the gauge's own pixel, while branch and position tell where on the
    // thread it counts.
    EXPECT_EQ(w.facts.gauges[2].at, (LineColumn{0, 5}));
    EXPECT_EQ(w.facts.gauges[2].branch, route_branch);
    EXPECT_EQ(w.facts.gauges[2].position, 5);
    {
        SCOPED_TRACE("a second gauge beside the same thread pixel lies on the nearest one free");
        // 1,5 is as near 2,4 as 2,5, and comes to it first.
        const Gauge both[] = {{{0, 5}, 10.9}, {{1, 5}, 10.8}};
        const auto two = walk_network({pixels, {{2, 0}, 10.0}, {{2, 9}, 11.0}, both});
        ASSERT_TRUE(std::holds_alternative<NetworkWalk>(two));
        const NetworkWalk& walk = std::get<NetworkWalk>(two);
        EXPECT_EQ(walk.facts.gauges[2].branch, route_branch);
        EXPECT_EQ(walk.facts.gauges[3].branch, route_branch);
        EXPECT_EQ(walk.facts.gauges[3].position, 4);
        const auto index_of = [&](LineColumn at) {
            return static_cast<std::size_t>(std::find(pixels.begin(), pixels.end(), at) - pixels.begin());
        };
        EXPECT_EQ(walk.pixels[index_of({0, 5})].altitude_cm, 1090);
        // Each gauged pixel keeps its own altitude, and 2,4 takes the one of the gauge that was
        // moved to it.
        EXPECT_EQ(walk.pixels[index_of({1, 5})].altitude_cm, 1080);
        EXPECT_EQ(walk.pixels[index_of({2, 4})].altitude_cm, 1080);
    }
    // The profile lists each pixel beside the thread after the thread pixel it is valued from.
    std::vector<LineColumn> first_four;
    for (std::size_t k = 0; k < 4; ++k)
        first_four.push_back(pixels[static_cast<std::size_t>(w.profile[k])]);
    // 0,0 and 1,0 are valued from 2,0 and so come between it and 2,1, in the order of the pixel
    // list.
    EXPECT_EQ(first_four, (std::vector<LineColumn>{{2, 0}, {0, 0}, {1, 0}, {2, 1}}));
}

// Each block provokes one kind of error and checks what it says, not just its type. An unexpected
// success or another kind of error also fails: std::get throws on a network, and std::get_if
// returns null for a different error.
TEST(NetworkWalk, RefusesWhatItCannotValue)
{
    const auto line_and_stray = centerline_of({"11100111",
                                               "00000000",
                                               "00000000",
                                               "00000000",
                                               "00000001"});
    // Fixes the start at 0,0 with 10.0 m, so the start is gauge 0, the given end is gauge 1 and
    // the list begins at 2.
    const auto walk_line = [&](Gauge end, std::vector<Gauge> gauges, double max_gap, bool allow_decrease = false) {
        return walk_network({line_and_stray, {{0, 0}, 10.0}, end, gauges, max_gap, Interpolation::steps, allow_decrease});
    };

    {
        SCOPED_TRACE("a gap wider than allowed stops the route at its near side");
        const auto result = walk_line({{0, 7}, 11.0}, {}, 2.5);
        ASSERT_TRUE(std::holds_alternative<NetworkWalkError>(result));
        const auto* stop = std::get_if<EndUnreachable>(&std::get<NetworkWalkError>(result));
        ASSERT_NE(stop, nullptr);
        // The last pixel reached before the hole. From there the end is 5 columns away, while the
        // next centerline pixel, 0,5, is 3 away, just over the 2.5 allowed.
        EXPECT_EQ(stop->nearest_reached, (LineColumn{0, 2}));
        EXPECT_DOUBLE_EQ(stop->distance_to_end, 5.0);
        EXPECT_DOUBLE_EQ(stop->gap_width, 3.0);
    }
    {
        SCOPED_TRACE("a gauge off the centerline");
        const auto result = walk_line({{0, 7}, 11.0}, {{{1, 4}, 10.5}}, 3.0);
        const auto* off = std::get_if<GaugeOffNetwork>(&std::get<NetworkWalkError>(result));
        ASSERT_NE(off, nullptr);
        EXPECT_EQ(off->gauge, 2);
        EXPECT_FALSE(off->on_unreached_centerline);
        // 0,5 is sqrt(2) from the gauge and 0,2 is sqrt(5), so the pixel across the bridged gap is
        // the nearer one.
        EXPECT_EQ(off->nearest, (LineColumn{0, 5}));
        EXPECT_DOUBLE_EQ(off->distance, std::sqrt(2.0));
    }
    {
        SCOPED_TRACE("a gauge on a centerline pixel the network does not reach");
        const auto result = walk_line({{0, 7}, 11.0}, {{{4, 7}, 10.5}}, 3.0);
        const auto* off = std::get_if<GaugeOffNetwork>(&std::get<NetworkWalkError>(result));
        ASSERT_NE(off, nullptr);
        EXPECT_EQ(off->gauge, 2);
        // The gauge does lie on a centerline pixel, and the flag tells this apart from a gauge
        // placed beside the line. The nearest pixel is then sought among those reached, or the
        // gauge's own pixel would be named at distance 0.
        EXPECT_TRUE(off->on_unreached_centerline);
        EXPECT_EQ(off->nearest, (LineColumn{0, 7}));
        EXPECT_DOUBLE_EQ(off->distance, 4.0);
    }
    {
        SCOPED_TRACE("an end off the centerline");
        const auto result = walk_line({{1, 7}, 11.0}, {}, 3.0);
        const auto* off = std::get_if<GaugeOffNetwork>(&std::get<NetworkWalkError>(result));
        ASSERT_NE(off, nullptr);
        EXPECT_EQ(off->gauge, 1);
        EXPECT_EQ(off->nearest, (LineColumn{0, 7}));
    }
    {
        SCOPED_TRACE("a start off the centerline names the nearest centerline pixel");
        const auto result = walk_network({line_and_stray, {{1, 1}, 10.0}, {{0, 7}, 11.0}, {}});
        const auto* off = std::get_if<GaugeOffNetwork>(&std::get<NetworkWalkError>(result));
        ASSERT_NE(off, nullptr);
        EXPECT_EQ(off->gauge, 0);
        // No pixel is reached from a start that is off the centerline, so the search here covers
        // the whole centerline. 0,1 is 1 away, 0,0 and 0,2 are sqrt(2).
        EXPECT_EQ(off->nearest, (LineColumn{0, 1}));
        EXPECT_DOUBLE_EQ(off->distance, 1.0);
    }
    {
        SCOPED_TRACE("water falling going upstream names the two gauges");
        // The list is deliberately not in route order. Along the route the altitudes are 10.0,
        // 9.0, 11.5 and 11.0 m, which makes two falls; the error names the first one met from the
        // start, between gauges 0 and 3.
        const auto result = walk_line({{0, 7}, 11.0}, {{{0, 5}, 11.5}, {{0, 1}, 9.0}}, 3.0);
        const auto* fall = std::get_if<AltitudeDecreases>(&std::get<NetworkWalkError>(result));
        ASSERT_NE(fall, nullptr);
        EXPECT_EQ(fall->lower_gauge, 0);
        EXPECT_EQ(fall->lower_at, (LineColumn{0, 0}));
        EXPECT_DOUBLE_EQ(fall->lower_altitude_m, 10.0);
        EXPECT_EQ(fall->upper_gauge, 3);
        // The same gauges pass once falling water is allowed, so nothing else about them stands in
        // the way.
        EXPECT_TRUE(std::holds_alternative<NetworkWalk>(walk_line({{0, 7}, 11.0}, {{{0, 5}, 11.5}, {{0, 1}, 9.0}}, 3.0, true)));
    }
    {
        SCOPED_TRACE("two gauges on one pixel");
        // Refused even though both give the same altitude: what counts is the shared pixel, here
        // the end and the first listed gauge.
        const auto result = walk_line({{0, 7}, 11.0}, {{{0, 7}, 11.0}}, 3.0);
        const auto* both = std::get_if<GaugesCoincide>(&std::get<NetworkWalkError>(result));
        ASSERT_NE(both, nullptr);
        EXPECT_EQ(both->first, 1);
        EXPECT_EQ(both->second, 2);
    }
    {
        SCOPED_TRACE("an altitude beyond the centimetres of the result");
        // 3e7 m is 3e9 cm, more than the 2,147,483,647 a 32-bit int can hold.
        const auto result = walk_line({{0, 7}, 3e7}, {}, 3.0);
        EXPECT_TRUE(std::holds_alternative<GaugeAltitudeOutOfRange>(std::get<NetworkWalkError>(result)));
    }
}

// The ends of an arm take their altitudes from the route, 10.25 m at 2,1 and 11.25 m at 2,5. The
// gauge at 11.5 m is fine against the lower end but leaves the water falling towards the upper
// one.
TEST(NetworkWalk, AnArmGaugeAboveItsHigherEndIsFallingWater)
{
    const auto pixels = centerline_of({"0111110",
                                       "0100010",
                                       "1111111"});
    const Gauge gauges[] = {{{0, 3}, 11.5}};
    const auto walk_island = [&](bool allow_decrease) {
        return walk_network({pixels, {{2, 0}, 10.0}, {{2, 6}, 11.5}, gauges, 0.0, Interpolation::steps, allow_decrease});
    };
    const auto result = walk_island(false);
    const auto* fall = std::get_if<AltitudeDecreases>(&std::get<NetworkWalkError>(result));
    ASSERT_NE(fall, nullptr);
    // Lower and upper mean downstream and upstream, not the smaller and the larger altitude: the
    // lower point here is the gauge, with 11.5 m.
    EXPECT_EQ(fall->lower_gauge, 2);
    EXPECT_EQ(fall->lower_at, (LineColumn{0, 3}));
    EXPECT_DOUBLE_EQ(fall->lower_altitude_m, 11.5);
    // The junction has no gauge, so its number is empty; its place and its interpolated altitude
    // identify it.
    EXPECT_EQ(fall->upper_gauge, std::nullopt);
    EXPECT_EQ(fall->upper_at, (LineColumn{2, 5}));
    EXPECT_DOUBLE_EQ(fall->upper_altitude_m, 11.25);
    EXPECT_TRUE(std::holds_alternative<NetworkWalk>(walk_island(true)));
}

// The mirror case on a dead-end branch: the junction at 0,2 is two of four steps up the route, at
// 10.5 m, and the gauge further out has only 10.1 m. The end without a gauge is now the lower one.
TEST(NetworkWalk, ABranchGaugeBelowItsJunctionIsFallingWater)
{
    const auto pixels = centerline_of({"11111",
                                       "00100",
                                       "00100"});
    const Gauge gauges[] = {{{2, 2}, 10.1}};
    const auto result = walk_network({pixels, {{0, 0}, 10.0}, {{0, 4}, 11.0}, gauges});
    const auto* fall = std::get_if<AltitudeDecreases>(&std::get<NetworkWalkError>(result));
    ASSERT_NE(fall, nullptr);
    EXPECT_EQ(fall->lower_gauge, std::nullopt);
    EXPECT_EQ(fall->lower_at, (LineColumn{0, 2}));
    EXPECT_DOUBLE_EQ(fall->lower_altitude_m, 10.5);
    EXPECT_EQ(fall->upper_gauge, 2);
}

// A caller's check stops the searches that take long from inside: a centerline of scattered pixels
// whose gap joins every one to every other, and a long line without gaps. The walk's parts alone
// ask it three times; a check that stops nothing leaves the walk as it is without one.
TEST(NetworkWalk, ACallersCheckStopsTheLongSearchesFromInside)
{
    // A type of its own, so that EXPECT_THROW accepts only what the check itself throws.
    struct Stopped {};
    // The scattered raster gives 900 pixels, no two of them touching, so the time goes into gaps;
    // the line gives 20,000 pixels in one piece, so it goes into steps.
    Raster<unsigned char> scattered(60, 60, 0), line(1, 20'000, 1);
    for (int i = 0; i < 60; i += 2)
        for (int j = 0; j < 60; j += 2)
            scattered(i, j) = 1;
    struct Case {
        const char* name;
        std::vector<LineColumn> pixels;
        LineColumn end;
        double max_gap;
    };
    for (const Case& c : {Case{"scattered", pixels_at_one(scattered.view()), {58, 58}, 1e6},
                          Case{"a line", pixels_at_one(line.view()), {0, 19'999}, 0.0}}) {
        SCOPED_TRACE(c.name);
        // One input serves all three walks, with only the check changed between them, so a
        // difference in the results can come from nothing else.
        NetworkWalkInput input{c.pixels, {{0, 0}, 10.0}, {c.end, 20.0}, {}, c.max_gap};
        int checks = 0;
        input.check_stop = [&] {
            // The walk's parts account for three calls, so a fourth one has to come from within a
            // search. If a further part starts asking the check, this number must go up with it,
            // or the test passes without a search asking at all.
            if (++checks == 4)
                throw Stopped();
        };
        EXPECT_THROW(walk_network(input), Stopped);
        input.check_stop = [] {};
        const auto checked = walk_network(input);
        // An empty function stands for no check; the walk has to cope with it without calling it.
        input.check_stop = {};
        const auto unchecked = walk_network(input);
        ASSERT_TRUE(std::holds_alternative<NetworkWalk>(checked) && std::holds_alternative<NetworkWalk>(unchecked));
        // The profile is the full order of the reached pixels, so a search that was disturbed by
        // being asked would show here.
        EXPECT_EQ(std::get<NetworkWalk>(checked).profile, std::get<NetworkWalk>(unchecked).profile);
    }
}

}  // namespace
}  // namespace talvane
