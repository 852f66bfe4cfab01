// The values of a run's rasters as a GIS result holds them in Float32: whole centimetres as
// metres, distances along the channel in map units, NaN where there is none.
#ifndef TALVANE_BATCH_RESULT_VALUES_H
#define TALVANE_BATCH_RESULT_VALUES_H

#include <cstdint>

#include "compact_river.h"
#include "grid.h"

namespace talvane {

inline float metres_of(std::int32_t centimetres)
{
    return centimetres == no_value ? blank_value<float>() : static_cast<float>(centimetres / 100.0);
}

// distance: in pixel sizes, NaN where there is none; pixel_side: a pixel's side in map units.
inline float map_distance(double distance, double pixel_side)
{
    return static_cast<float>(distance * pixel_side);
}

}  // namespace talvane

#endif
