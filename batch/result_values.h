// The values of a run's rasters as a GIS result holds them in Float32: whole centimetres as
// metres, distances along the channel in map units, NaN where there is none; distances rounded
// to whole numbers for the rasters of integers.
#ifndef TALVANE_BATCH_RESULT_VALUES_H
#define TALVANE_BATCH_RESULT_VALUES_H

#include <cmath>
#include <cstdint>

#include "compact_river.h"
#include "grid.h"

namespace talvane {

inline float metres_of(std::int32_t centimetres)
{
    return centimetres == no_value ? blank_value<float>() : static_cast<float>(centimetres / 100.0);
}

// std::lround's value without a call into the library, halves away from zero: below 2^52 a value
// less its whole part is exact, so a half is told exactly.
inline long rounded_half_away(double x)
{
    if (!(std::fabs(x) < 0x1p52))
        return std::lround(x);
    const auto whole = static_cast<long>(x);
    const double part = x - static_cast<double>(whole);
    return whole + (part >= 0.5 ? 1 : 0) - (part <= -0.5 ? 1 : 0);
}

// distance: in pixel sizes, NaN where there is none; pixel_side: a pixel's side in map units.
inline float map_distance(double distance, double pixel_side)
{
    return static_cast<float>(distance * pixel_side);
}

}  // namespace talvane

#endif
