// One whole computation on rasters held in memory: the centerline walked, the river filled and
// the run's facts gathered, as talvane-batch does for files.
#ifndef TALVANE_PYTHON_ARRAY_RUN_H
#define TALVANE_PYTHON_ARRAY_RUN_H

#include <optional>
#include <stdexcept>
#include <vector>

#include "report.h"
#include "run_options.h"

namespace talvane {

// A value the run cannot use; the message names the argument and what is wrong.
class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct ArrayEnds {
    PixelPosition start;
    std::optional<PixelPosition> end;  // checked to lie inside, as talvane-batch checks --end
    double start_altitude_m = 0.0;
    double end_altitude_m = 0.0;
};

struct ArrayOutcome {
    RunFacts facts;
    std::vector<PixelPosition> path;  // the points the walk reached, from the start point on
};

// mask: lines x columns bytes, read only. centerline: lines x columns bytes, the run's working
// raster, overwritten. altitude: lines x columns centimetres, written whole (no_value where none).
// Rows lie one after the other in each block. Touches no Python object, so it runs without the
// interpreter's lock. Throws ArgumentError for ends the rasters cannot take.
ArrayOutcome run_arrays(const unsigned char* mask, unsigned char* centerline, int* altitude, int lines, int columns,
                        const ArrayEnds& ends);

}  // namespace talvane

#endif
