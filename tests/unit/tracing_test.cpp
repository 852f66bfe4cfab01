// The centerline tracer: start classes, the first step, the walk's precedence, the altitudes
// along the path and what a dead end leaves.
#include "walk.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "grids.h"

namespace talvane {
namespace {

using test::make_bytes;

// Draws small centerlines as strings, walks them from a given start and checks the path, the
// altitudes along it and the marks left in the rasters. Constructing a Walk does the whole run: it
// builds the rasters, sizes the path by the number of centerline pixels and calls the tracer, so a
// test only reads the results. Positions are lines and columns from 0, while path points are
// numbered from 1. Separate tests cover the start classes, the limits checked before tracing and
// the conversion from metres to centimetres.
struct Point {
    int line;
    int column;
    bool operator==(const Point&) const = default;
};

// One walk over a centerline given as digit lines, with every raster and the path owned here.
struct Walk {
    // The members are initialised in the order of declaration, and the copies and the path size
    // are taken from the ones above them, so this order must be kept.
    Raster<unsigned char> centerline;
    // The walk overwrites pixels of the centerline with 255, so the raster as it was before the
    // walk is kept here for comparison.
    Raster<unsigned char> loaded;
    Raster<unsigned char> backup;
    Raster<int> altitude;
    Raster<int> altitude_prov;
    OwnedPath path;
    TraceOutcome outcome;

    // The backup starts at 7 and the altitudes at 3, values the expected results do not contain,
    // so a pixel the tracer should have set but did not shows up.
    Walk(std::initializer_list<const char*> rows, EndPoints ends)
        : centerline(make_bytes(rows)), loaded(centerline), backup(centerline.lines(), centerline.columns(), 7),
          altitude(centerline.lines(), centerline.columns(), 3), altitude_prov(altitude),
          path(count_centerline_pixels(centerline.view()))
    {
        outcome = trace_centerline(centerline.grid(), backup.grid(), altitude.grid(), altitude_prov.grid(), ends,
                                   path.path());
    }

    // k is the point number, from 1 for the start; element 0 of the path is not a point.
    Point point(int k) const
    {
        return {path.lines[static_cast<std::size_t>(k)], path.columns[static_cast<std::size_t>(k)]};
    }

    // Every pixel that holds a value, with its value, line by line.
    std::vector<std::pair<Point, int>> valued() const
    {
        // The result follows the raster line by line, not the path, so a walk that turns back up
        // lists its last point before earlier ones.
        std::vector<std::pair<Point, int>> found;
        for (int i = 0; i < altitude.lines(); ++i)
            for (int j = 0; j < altitude.columns(); ++j)
                if (altitude(i, j) != no_value)
                    found.push_back({{i, j}, altitude(i, j)});
        return found;
    }
};

TEST(StartClass, CornersEdgesAndInside)
{
    struct Case {
        // The expected numbers are 1 and 2 for the upper corners, 3 for the first line, 4 and 5
        // for the first and last column, 6 and 7 for the lower corners, 8 for the last line and 0
        // for the rest.
        int line, column, lines, columns, expected;
    };
    const Case cases[] = {
        {0, 0, 4, 6, 1}, {0, 5, 4, 6, 2}, {0, 2, 4, 6, 3}, {2, 0, 4, 6, 4}, {1, 5, 4, 6, 5},
        {3, 0, 4, 6, 6}, {3, 5, 4, 6, 7}, {3, 4, 4, 6, 8}, {2, 2, 4, 6, 0}, {1, 4, 4, 6, 0},
        // On the smallest raster every pixel is a corner.
        {0, 0, 2, 2, 1}, {0, 1, 2, 2, 2}, {1, 0, 2, 2, 6}, {1, 1, 2, 2, 7},
        // On a side of one pixel the last line or column wins; outside the raster is no class.
        {0, 0, 1, 1, 7}, {0, 2, 1, 5, 8}, {0, 0, 1, 5, 6}, {2, 0, 5, 1, 5}, {0, 0, 5, 1, 2}, {4, 0, 5, 1, 7},
        {-1, 2, 4, 6, 0}, {2, 6, 4, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.line << ", " << c.column << ") in " << c.lines << "x" << c.columns);
        EXPECT_EQ(start_class(c.line, c.column, c.lines, c.columns), c.expected);
    }
}

TEST(FirstStep, CodeAndSecondPoint)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> rows;
        Point start;
        int expected_class;
        // The code adds one bit per neighbour that is a centerline pixel, clockwise from the upper
        // left: 1, 2, 4, 8, 16, 32, 64, 128. A start with neighbours at the left and the lower
        // right gives 128 + 16 = 144.
        int expected_code;
        // Empty unless exactly one neighbour was found. With two, as for code 144, the first step
        // leaves the choice to the walk; a start inside the raster has code 0 even when it has
        // neighbours.
        std::optional<Point> second;
    };
    const Case cases[] = {
        {"upper left corner, only lower right", {"1000", "0100", "0010"}, {0, 0}, 1, 16, Point{1, 1}},
        {"first line, two neighbours", {"011000", "000100", "000010"}, {0, 2}, 3, 144, std::nullopt},
        {"first line, no neighbour", {"001000", "000000", "011110"}, {0, 2}, 3, 0, std::nullopt},
        {"inside: nothing examined", {"00000", "00000", "00110", "00010", "00000"}, {2, 2}, 0, 0, std::nullopt},
        {"lower right corner, only upper left", {"0000", "0010", "0001"}, {2, 3}, 7, 1, Point{1, 2}},
        {"upper right corner, lower left", {"0001", "0010", "0100"}, {0, 3}, 2, 64, Point{1, 2}},
        {"first column, upper right", {"0100", "1000", "0000"}, {1, 0}, 4, 4, Point{0, 1}},
        {"last column, left", {"0000", "0011", "0000"}, {1, 3}, 5, 128, Point{1, 2}},
        {"lower left corner, right", {"0000", "0000", "1100"}, {2, 0}, 6, 8, Point{2, 1}},
        {"last line, above", {"0000", "0100", "0100"}, {2, 1}, 8, 2, Point{1, 1}},
        // Only the value 1 is a centerline pixel.
        {"first line, neighbours of other values", {"021300", "001500", "000100"}, {0, 2}, 3, 32, Point{1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two altitudes play no part in the first step; they are there because the walk needs
        // them.
        const Walk w(c.rows, {c.start.line, c.start.column, 10.0, 11.0});
        EXPECT_EQ(w.outcome.start_class, c.expected_class);
        EXPECT_EQ(w.outcome.first_step_code, c.expected_code);
        // The untouched copy is used because the walk has already turned the path pixels from 1
        // into 255, and those would no longer count as neighbours.
        EXPECT_EQ(first_step_code(w.loaded.view(), c.start.line, c.start.column), c.expected_code);
        EXPECT_EQ(w.outcome.second_point_from_first_step, c.second.has_value());
        if (c.second) {
            EXPECT_EQ(w.point(2), *c.second);
        }
    }
}

TEST(Walk, WorkedCaseFromTheFirstLine)
{
    const Walk w({"001000", "000100", "000100", "001000"}, {0, 2, 10.0, 10.75});
    EXPECT_EQ(w.outcome.centerline_pixels, 4);
    // The step is the altitude difference over the number of intervals, 0.75 / (4 - 1) = 0.25, not
    // over the number of pixels.
    EXPECT_DOUBLE_EQ(w.outcome.step_m, 0.25);
    EXPECT_EQ(w.outcome.start_class, 3);
    EXPECT_EQ(w.outcome.first_step_code, 16);
    EXPECT_FALSE(w.outcome.dead_end);
    EXPECT_EQ(w.outcome.points_reached, 4);
    const std::vector<std::pair<Point, int>> expected{{{0, 2}, 1000}, {{1, 3}, 1025}, {{2, 3}, 1050}, {{3, 2}, 1075}};
    EXPECT_EQ(w.valued(), expected);
    // Four points need five elements, since numbering starts at 1 and element 0 keeps its zero.
    EXPECT_EQ(w.path.altitudes_m, (std::vector<double>{0.0, 10.0, 10.25, 10.5, 10.75}));
    EXPECT_EQ(w.point(4), (Point{3, 2}));
    // The backup holds the centerline as it was before the path was marked.
    EXPECT_EQ(w.backup.cells(), w.loaded.cells());
    // The provisional raster is cleared to the no-value marker but receives no altitude from the
    // walk; 24 is 4 lines by 6 columns.
    EXPECT_EQ(w.altitude_prov.cells(), std::vector<int>(24, no_value));
    // The path is marked, nothing else.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(w.centerline(i, j), w.loaded(i, j) == 1 ? 255 : 0) << i << "," << j;
}

TEST(Walk, LaterCandidateInScanOrderWins)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> rows;
        Point start;
        double upper_m;
        std::vector<std::pair<Point, int>> expected;
    };
    // In the first case the start (2, 2) touches (2, 3) on its right and (3, 3) at the lower
    // right. The later candidate (3, 3) is taken and gets 1025, and the walk then goes up to (2,
    // 3), which gets 1050. The table lists (2, 3) first because it follows the raster.
    const Case cases[] = {
        {"lower right beats right, then back up",
         {"00000", "00000", "00110", "00010", "00000"},
         {2, 2},
         10.5,
         {{{2, 2}, 1000}, {{2, 3}, 1050}, {{3, 3}, 1025}}},
        {"along the last column, never beyond it",
         {"0001", "0001", "0001", "0001"},
         {0, 3},
         10.75,
         {{{0, 3}, 1000}, {{1, 3}, 1025}, {{2, 3}, 1050}, {{3, 3}, 1075}}},
        {"equal altitudes value every pixel alike",
         {"0110", "0000"},
         {0, 1},
         10.0,
         {{{0, 1}, 1000}, {{0, 2}, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walk w(c.rows, {c.start.line, c.start.column, 10.0, c.upper_m});
        EXPECT_EQ(w.valued(), c.expected);
    }
}

TEST(Walk, AltitudesByRepeatedAddition)
{
    // 0.1 / 6 added six times gives 0.09999999999999999, not the 0.1 a product would give.
    const Walk w({"1111111", "0000000"}, {0, 0, 0.0, 0.1});
    // Each altitude is truncated to whole centimetres. The last point falls just short of 0.1 m,
    // so it becomes 9 where a rounded or directly computed end value would give 10.
    const int expected[] = {0, 1, 3, 5, 6, 8, 9};
    for (int j = 0; j < 7; ++j)
        EXPECT_EQ(w.altitude(0, j), expected[j]) << j;
    // Point 7 is the pixel in column 6.
    EXPECT_LT(w.path.altitudes_m[7], 0.1);
}

TEST(Walk, StartValuedExactlyInCentimetres)
{
    // The double nearest to 100.1 lies slightly below it, so the exact product with 100 is just
    // under 10010 and truncates to 10009. Equal end altitudes make the step zero, so the second
    // pixel must agree.
    const Walk w({"11", "00"}, {0, 0, 100.1, 100.1});
    EXPECT_EQ(w.altitude(0, 0), 10009);
    EXPECT_EQ(w.altitude(0, 1), 10009);
}

// Held exactly, the ends' levels are the start point's and the last point's of a walk that
// reaches every centerline pixel; the steps between keep their truncation, and a walk that stops
// short leaves its last point to the steps.
TEST(Walk, ExactLevelsAtTheStartAndAtTheEndOfAWholeWalk)
{
    // Truncated, 100.1 m and 100.7 m give 10009 and 10069: their products are 10009.999... and
    // 10069.999...
    const Walk whole({"1111111", "0000000"}, {0, 0, 100.1, 100.7, true});
    const int expected[] = {10010, 10019, 10029, 10039, 10049, 10059, 10070};
    for (int j = 0; j < 7; ++j)
        EXPECT_EQ(whole.altitude(0, j), expected[j]) << j;
    const Walk stopped({"1101111", "0000000"}, {0, 0, 100.1, 100.7, true});
    EXPECT_TRUE(stopped.outcome.dead_end);
    EXPECT_EQ(stopped.altitude(0, 0), 10010);
    EXPECT_EQ(stopped.altitude(0, 1), 10021);  // 100.22 m over its six centerline pixels, truncated
}

TEST(Walk, StartOffTheCenterlineIsStillPointOne)
{
    // The start is not counted among the three centerline pixels, so the step is 0.5 / (3 - 1) =
    // 0.25 and the path still has room for three points.
    const Walk w({"00000", "01110", "00000"}, {0, 0, 10.0, 10.5});
    EXPECT_EQ(w.outcome.centerline_pixels, 3);
    EXPECT_DOUBLE_EQ(w.outcome.step_m, 0.25);
    // The start is marked like the rest of the path although it held 0 before.
    EXPECT_EQ(w.centerline(0, 0), 255);
    // Three points in all: the start and two centerline pixels; the third is left.
    const std::vector<std::pair<Point, int>> expected{{{0, 0}, 1000}, {{1, 1}, 1025}, {{1, 2}, 1050}};
    EXPECT_EQ(w.valued(), expected);
    EXPECT_FALSE(w.outcome.dead_end);
    EXPECT_EQ(w.outcome.points_reached, 3);
    // One less than the points reached, because the start is a point but not a centerline pixel.
    EXPECT_EQ(w.outcome.centerline_pixels_reached, 2);
}

TEST(Walk, DeadEndValuesNothingPastIt)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> rows;
        Point start;
        double upper_m;  // 0.25 m per pixel
        std::vector<std::pair<Point, int>> expected;
        // The last pixel reached, where no unused centerline neighbour was left.
        Point stop;
    };
    // In the case of the gap the four pixels give a step of 0.75 / 3 = 0.25, but the walk stops at
    // (1, 2) with 1025 and the two pixels beyond the gap stay without a value. In the last case
    // the left neighbour is preferred to the right one, so the candidates rank clockwise from the
    // upper left, as in the first-step code, and not in reading order.
    const Case cases[] = {
        {"gap", {"000000", "011011", "000000"}, {1, 1}, 10.75, {{{1, 1}, 1000}, {{1, 2}, 1025}}, {1, 2}},
        {"start with no neighbour", {"000000", "010110", "000000"}, {1, 1}, 10.5, {{{1, 1}, 1000}}, {1, 1}},
        // Below beats above; the way back up leads only through a path pixel, never taken again.
        {"start inside the chain",
         {"00000", "00100", "00100", "00100", "00000"},
         {2, 2},
         10.5,
         {{{2, 2}, 1000}, {{3, 2}, 1025}},
         {3, 2}},
        // The walk cuts the corner at (1, 3) diagonally and reaches the far end one pixel early.
        {"corner passed by",
         {"000000", "011100", "000100", "000100"},
         {1, 1},
         11.0,
         {{{1, 1}, 1000}, {{1, 2}, 1025}, {{2, 3}, 1050}, {{3, 3}, 1075}},
         {3, 3}},
        {"start between the chain's ends",
         {"111110", "000000"},
         {0, 2},
         11.0,
         {{{0, 0}, 1050}, {{0, 1}, 1025}, {{0, 2}, 1000}},
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walk w(c.rows, {c.start.line, c.start.column, 10.0, c.upper_m});
        // The starts in this table all lie on the centerline, so one number serves for the valued
        // pixels, the points, the centerline pixels reached and the marks.
        const int reached = static_cast<int>(c.expected.size());
        EXPECT_TRUE(w.outcome.dead_end);
        EXPECT_EQ(w.valued(), c.expected);
        EXPECT_EQ(w.outcome.points_reached, reached);
        EXPECT_EQ(w.outcome.centerline_pixels_reached, reached);
        // The extra parentheses keep the comma between the braces from splitting the macro
        // argument.
        EXPECT_EQ((Point{w.outcome.stop_line, w.outcome.stop_column}), c.stop);
        // Path elements no step wrote keep their zero fill; only reached pixels are marked.
        for (int k = reached + 1; k <= w.outcome.centerline_pixels; ++k)
            EXPECT_EQ(w.point(k), (Point{0, 0})) << k;
        // Counting the marks over the whole raster also catches a mark set on a pixel off the
        // path.
        int marked = 0;
        for (unsigned char v : w.centerline.cells())
            marked += v == 255 ? 1 : 0;
        EXPECT_EQ(marked, reached);
    }
}

TEST(Walk, EmptyBackupAndProvisionalAreNotWritten)
{
    Raster<unsigned char> centerline = make_bytes({"0110", "0000"});
    Raster<int> altitude(2, 4);
    // The size must match the two centerline pixels of the raster above, as the path is supplied
    // by the caller.
    OwnedPath path(2);
    // Empty braces stand for rasters the caller does not want; the walk must complete without
    // them.
    const auto outcome = trace_centerline(centerline.grid(), {}, altitude.grid(), {}, {0, 1, 1.0, 2.0}, path.path());
    EXPECT_EQ(outcome.points_reached, 2);
    // The altitude raster was created without a fill value here, so the markers around the path
    // show that the tracer clears it itself.
    EXPECT_EQ(altitude.cells(), (std::vector<int>{no_value, 100, 200, no_value, no_value, no_value, no_value, no_value}));
}

TEST(TraceLimits, RefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> rows;
        TraceLimit expected;
    };
    // Both rasters that are too small hold two centerline pixels, so it is their size alone that
    // refuses them. Two pixels are the least that gives an interval to divide the altitude
    // difference by.
    const Case cases[] = {
        {"one line", {"0110"}, TraceLimit::raster_too_small},
        {"one column", {"1", "1", "0"}, TraceLimit::raster_too_small},
        {"no centerline pixel", {"000", "000"}, TraceLimit::too_few_centerline_pixels},
        {"one centerline pixel", {"010", "000"}, TraceLimit::too_few_centerline_pixels},
        {"pixels of 255 are not centerline", {"\xff\xff\xff", "000"}, TraceLimit::too_few_centerline_pixels},
        {"two pixels", {"011", "000"}, TraceLimit::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto centerline = make_bytes(c.rows);
        // The check receives a read-only view and a count, so it can be made before the path is
        // allocated or a raster is touched.
        EXPECT_EQ(check_trace_limits(centerline.view(), count_centerline_pixels(centerline.view())), c.expected);
    }
}

TEST(Centimetres, ProductTakenExactlyThenTruncated)
{
    // Decimals stored slightly below their written value lose a centimetre: 99.99 gives 9998, not
    // 9999. Truncation goes toward zero, so -0.255 m, or -25.5 cm, gives -25.
    const std::pair<double, int> cases[] = {
        {100.1, 10009}, {1234.56, 123455}, {99.99, 9998}, {-0.255, -25}, {10.25, 1025},
        {0.0, 0}, {-0.0, 0}, {10.0, 1000}, {-10.0, -1000},
        // At the ends of the 32-bit range.
        {21474836.47, 2147483646}, {-21474836.49, INT_MIN},
    };
    for (const auto& [metres, expected] : cases) {
        SCOPED_TRACE(metres);
        // The range is checked first because converting a double that does not fit in an int is
        // undefined.
        ASSERT_TRUE(centimetres_fit(metres));
        EXPECT_EQ(centimetres(metres), expected);
    }
    // This is 2147483648 cm, one more than the largest int.
    EXPECT_FALSE(centimetres_fit(21474836.48));
    EXPECT_FALSE(centimetres_fit(1e300));
}

// Levels the product by 100 truncates, or rounds, a centimetre away from what was typed.
TEST(Centimetres, LevelsRoundedFromTheDigitsTyped)
{
    const std::pair<double, int> cases[] = {
        {150.07, 15007}, {38.01, 3801}, {442, 44200}, {100.1, 10010}, {1234.56, 123456}, {99.99, 9999},
        {0.29, 29}, {1.15, 115}, {4.35, 435}, {8.2, 820}, {103.6, 10360}, {-38.01, -3801},
        // Halves away from zero, as written: 2.675 is 2.67499999... in binary, 150.075 the same.
        {2.675, 268}, {150.075, 15008}, {-0.255, -26}, {0.005, 1}, {-0.005, -1}, {0.00499, 0},
        {0.0, 0}, {-0.0, 0}, {1e-30, 0}, {1e7, 1000000000}, {1.5e-2, 2},
        {21474836.47, 2147483647}, {-21474836.48, INT_MIN},
    };
    for (const auto& [metres, expected] : cases) {
        SCOPED_TRACE(metres);
        ASSERT_TRUE(level_centimetres_fit(metres));
        EXPECT_EQ(level_centimetres(metres), expected);
    }
    for (const double beyond : {21474836.475, -21474836.485, 1e300, std::nan("")})
        EXPECT_FALSE(level_centimetres_fit(beyond)) << beyond;
}

}  // namespace
}  // namespace talvane
