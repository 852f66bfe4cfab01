// What one batch run is asked to do, already checked and converted: the command line's result,
// and what a library caller fills in directly.
#ifndef TALVANE_BATCH_RUN_OPTIONS_H
#define TALVANE_BATCH_RUN_OPTIONS_H

#include <optional>
#include <stdexcept>
#include <string>

namespace talvane {

// The options cannot be understood or contradict each other; the message names the option and
// the value.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PixelPosition {
    int line = 0;    // 0 at the top
    int column = 0;  // 0 at the left
};

struct RasterSize {
    int lines = 0;
    int columns = 0;
};

struct BatchOptions {
    std::string mask_path;        // river mask, one byte per pixel, 1 = river
    std::string centerline_path;  // centerline, one byte per pixel, 1 = centerline
    std::string output_path;      // result raster; its descriptor lies beside it
    PixelPosition start;          // the centerline's lower end, where the walk starts
    std::optional<PixelPosition> end;  // the upper end: checked and reported, the walk needs only its altitude
    double start_altitude_m = 0.0;
    double end_altitude_m = 0.0;       // never below start_altitude_m
    std::optional<RasterSize> size;    // for an input whose descriptor is missing
    // The result descriptor's pixel size when the mask's descriptor is missing or lacks it; 1 when
    // not given.
    std::optional<int> pixel_size;
    bool overwrite = false;
    bool quiet = false;
    std::string report_path;  // JSON report; empty: none
    std::string trace_path;   // pass-by-pass trace; empty: the linear fill, no trace
};

}  // namespace talvane

#endif
