// Distances rounded to the whole numbers of a chainage of integers, as the library rounds them.
#include "result_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace talvane {
namespace {

TEST(ResultValues, RoundedHalfAwayAsTheLibraryRounds)
{
    const double below_half = std::nextafter(0.5, 0.0);
    for (const double x : {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, -2.5, below_half, -below_half, 1.0 + below_half,
                           12345.4999999, 12345.5, -12345.5, 0x1p52 - 0.5, -(0x1p52 - 0.5), 0x1p52, 0x1p52 + 2.0,
                           -0x1p60, 1e18, 3.7e9})
        EXPECT_EQ(rounded_half_away(x), std::lround(x)) << x;
}

}  // namespace
}  // namespace talvane
