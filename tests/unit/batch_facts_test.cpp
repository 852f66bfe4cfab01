// What the batch report says of a centerline's shape and of a result.
#include "facts.h"

#include <gtest/gtest.h>

#include <vector>

#include "grids.h"

namespace talvane {
namespace {

using test::make_bytes;

TEST(BatchFacts, ForksAndStaircaseCorners)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> centerline;
        std::int64_t forks, corners;
    };
    // The expected corner counts agree with counting pixels that have one neighbour beside them
    // and another above or below. In the staircase those are (0, 1), (1, 1), (1, 2) and (2, 2),
    // which makes 4, while its two end pixels lack one of the two.
    const Case cases[] = {
        {"diagonal line", {"100", "010", "001"}, 0, 0},
        {"staircase", {"1100", "0110", "0011"}, 0, 4},
        {"Y: three groups around the middle", {"101", "010", "010"}, 1, 0},
        {"X: four groups", {"101", "010", "101"}, 1, 0},
        {"T of straight lines: the middle of its bar", {"111", "010", "010"}, 1, 1},
        {"T of straight lines inside the raster", {"00000", "11111", "00100", "00100"}, 1, 1},
        {"a staircase joined from below: only the pixel where they meet", {"1000", "0100", "0110", "0011", "0101"}, 1, 4},
        {"a line along a staircase is no fork", {"11000", "01100", "00110", "00011"}, 0, 6},
        {"edge pixels see nothing outside", {"11", "10"}, 0, 1},
        {"other values are not centerline", {"1A1", "010", "010"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster<unsigned char> centerline = make_bytes(c.centerline);
        const CenterlineShape shape = centerline_shape(centerline.view());
        EXPECT_EQ(shape.forks, c.forks);
        EXPECT_EQ(shape.staircase_corners, c.corners);
    }
}

TEST(BatchFacts, UnvaluedRiverAndAltitudeRange)
{
    constexpr int X = no_value;
    const Raster<unsigned char> mask = make_bytes({"0110", "1111", "0010"});
    Raster<int> altitude(3, 4, X);
    altitude.cells() = {700, 900, X, X,  //
                        X, 950, 960, 5,  //
                        X, X, X, X};
    // Two path points: one off the river, one on it.
    int lines[] = {0, 0, 1};
    int columns[] = {0, 0, 1};
    const ResultFacts facts = result_facts(mask.view(), altitude.view(), {lines, columns, nullptr, 3}, 2);
    // The river pixels without an altitude are (0, 2), (1, 0) and (2, 2), so the box around them
    // runs from (0, 0) to (2, 2).
    EXPECT_EQ(facts.unvalued_river, 3);
    ASSERT_TRUE(facts.unvalued_box.has_value());
    EXPECT_EQ(facts.unvalued_box->first_line, 0);
    EXPECT_EQ(facts.unvalued_box->first_column, 0);
    EXPECT_EQ(facts.unvalued_box->last_line, 2);
    EXPECT_EQ(facts.unvalued_box->last_column, 2);
    EXPECT_EQ(facts.lowest_cm, 5);
    EXPECT_EQ(facts.highest_cm, 960);

    // With no river and no path points the optional facts must stay empty. The temporary rasters
    // live until the end of the statement, long enough for the call to read their views.
    const ResultFacts none = result_facts(make_bytes({"00"}).view(), Raster<int>(1, 2, X).view(),
                                          {lines, columns, nullptr, 3}, 0);
    EXPECT_EQ(none.unvalued_river, 0);
    EXPECT_FALSE(none.unvalued_box.has_value());
    EXPECT_FALSE(none.lowest_cm.has_value());
}

}  // namespace
}  // namespace talvane
