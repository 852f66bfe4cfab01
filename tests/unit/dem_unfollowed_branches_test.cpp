// The parts of the river a drawn centerline leaves to the fill: a side channel it was not told to
// draw is found where it leaves the channel, with its size and length; the channel's own width,
// the river beyond the centerline's ends and a piece the channel does not touch are not.
#include "unfollowed_branches.h"

#include <gtest/gtest.h>

#include "distance_transform.h"
#include "grids.h"

namespace talvane {
namespace {

using test::make_bytes;

// A channel five pixels wide along lines 12 to 16, a side channel three wide leaving it upward at
// columns 21 to 23, a bay at columns 6 to 8 and a pond apart in the upper left corner.
const Raster<unsigned char> river = make_bytes({
    "110000000000000000000111000000",
    "110000000000000000000111000000",
    "000000000000000000000111000000",
    "000000000000000000000111000000",
    "000000000000000000000111000000",
    "000000000000000000000111000000",
    "000000000000000000000111000000",
    "000000000000000000000111000000",
    "000000000000000000000111000000",
    "000000000000000000000111000000",
    "000000000000000000000111000000",
    "000000111000000000000111000000",
    "111111111111111111111111111111",
    "111111111111111111111111111111",
    "111111111111111111111111111111",
    "111111111111111111111111111111",
    "111111111111111111111111111111",
});

Raster<unsigned char> drawn(int first_column, int last_column, bool side_channel)
{
    Raster<unsigned char> centerline(river.lines(), river.columns(), 0);
    for (int j = first_column; j <= last_column; ++j)
        centerline(14, j) = 1;
    for (int i = 0; side_channel && i < 14; ++i)
        centerline(i, 22) = 1;
    return centerline;
}

TEST(UnfollowedBranches, ASideChannelLeftToTheFillIsFoundWhereItLeaves)
{
    const Raster<float> bank = distance_to_bank(river.view());
    struct Case {
        const char* name;
        Raster<unsigned char> centerline;
        std::vector<LineColumn> ends;
        std::size_t branches;
    };
    const Case cases[] = {
        {"the channel alone", drawn(0, 29, false), {{14, 0}, {14, 29}}, 1},
        {"the side channel drawn too", drawn(0, 29, true), {{14, 0}, {14, 29}, {0, 22}}, 0},
        // The river left of the start, beyond the channel's reach, is where the user chose to start.
        {"started short of the border", drawn(12, 29, true), {{14, 12}, {14, 29}, {0, 22}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<UnfollowedBranch> found =
            unfollowed_branches(river.view(), bank, c.centerline.view(), c.ends);
        ASSERT_EQ(found.size(), c.branches);
        if (c.branches == 0)
            continue;
        // At the junction the centerline lies 3.6 pixels from the bank, and the channel reaches 9
        // steps from it: the side channel is left to the fill from line 4 up; the bay lies within
        // the reach, the pond is not reached at all.
        EXPECT_EQ(found[0].leaves.line, 4);
        EXPECT_GE(found[0].leaves.column, 21);
        EXPECT_LE(found[0].leaves.column, 23);
        EXPECT_EQ(found[0].pixels, 5 * 3);
        EXPECT_EQ(found[0].length, 5);
    }
}

}  // namespace
}  // namespace talvane
