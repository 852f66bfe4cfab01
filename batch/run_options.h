// What one batch run is asked to do, already checked and converted: the command line's result,
// and what a library caller fills in directly.
#ifndef TALVANE_BATCH_RUN_OPTIONS_H
#define TALVANE_BATCH_RUN_OPTIONS_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "counted_values.h"
#include "dem_options.h"
#include "gauges.h"
#include "georeference.h"
#include "network_walk.h"
#include "progress.h"
#include "quicklook.h"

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

// How the centerline is walked.
enum class WalkKind {
    chain,    // talvane3's walk, pixel to next pixel from the start
    network,  // the shortest route to the end over a network of pixels, branches and gaps
};

// How a GIS raster of a run holds its values; a raw one always holds whole numbers, as the console
// program writes them.
enum class ValueType {
    float32,  // metres, NaN where there is no value
    int32,    // centimetres, -99999 where there is no value
};

struct BatchOptions {
    // river mask: a .raw file of one byte per pixel, any raster GDAL reads, or polygon layers
    std::string mask_path;
    std::string centerline_path;  // centerline, the same, or line layers
    int mask_band = 1;            // the band read from a raster that is not .raw
    int centerline_band = 1;
    // The values that make a pixel river, and centerline; never the band's nodata. With
    // like_console, only the value 1, as the console program reads them.
    CountedValues river_values;
    CountedValues centerline_values;
    std::string output_path;      // result raster: .raw with its descriptor beside it, or any format GDAL writes
    PixelPosition start;          // the centerline's lower end, where the walk starts, unless start_xy is given
    std::optional<PixelPosition> end;  // the upper end: checked and reported, the walk needs only its altitude
    std::optional<MapPoint> start_xy;  // the ends in map coordinates instead
    std::optional<MapPoint> end_xy;
    std::string xy_crs;                // the coordinate system of start_xy and end_xy; empty: the mask's
    double start_altitude_m = 0.0;
    double end_altitude_m = 0.0;       // never below start_altitude_m
    std::optional<RasterSize> size;    // for an input whose descriptor is missing
    // The result descriptor's pixel size when the mask's descriptor is missing or lacks it, 1 when
    // not given, and a whole number then; the pixels' side in map units of the grid a mask of
    // polygon layers is burned onto without grid_path.
    std::optional<double> pixel_size;
    std::string grid_path;  // a raster whose grid a mask of polygon layers is burned onto; empty: none
    std::optional<ValueType> value_type;  // of the GIS rasters written; none: gis_value_type's
    bool cloud_optimized = false;      // a Cloud-Optimized GeoTIFF result
    std::vector<std::string> creation_options;  // NAME=VALUE for GDAL's driver of the result
    std::string quicklook_path;        // PNG picture of the result; empty: none
    int quicklook_size = 2048;         // its longer side at most, in pixels
    QuicklookPath quicklook_path_drawing = QuicklookPath::thin;
    bool overwrite = false;
    bool quiet = false;
    int threads = 1;  // that read the inputs, at most; above 1, the result and a chainage are written beside the fill; the command line's default is every core
    std::string report_path;  // JSON report; empty: none
    std::string trace_path;   // pass-by-pass trace; empty: the linear fill, no trace

    // The console program's rules: the chain walk, steps, no edges, only the value 1 counts, its
    // centimetres and its warnings; the result byte for byte its own. Settles walk and fill_edges.
    bool like_console = false;

    WalkKind walk = WalkKind::network;
    // With the network walk only:
    double max_gap = 0.0;             // pixels
    std::vector<NamedGauge> gauges;   // besides the two ends
    std::string gauges_path;          // CSV or point layers of further gauges; empty: none
    std::string gauge_field = "altitude_m";  // the altitude's field in point layers
    std::string gauges_crs;           // of the x and y of a gauges CSV's rows that name none; empty: the mask's
    Interpolation interpolation = Interpolation::distance;
    bool allow_decrease = false;
    std::string profile_path;         // CSV of the valued centerline pixels; empty: none
    std::string chainage_path;        // along-channel distance of every river pixel; empty: none

    bool fill_edges = true;  // the fill values river pixels on the raster's outermost lines and columns too
    // An end or gauge off the centerline moves to the nearest centerline pixel the walk reaches at
    // most this far; map units on a georeferenced mask, else pixels. 0: none moves.
    double snap = 0.0;
    bool strict = false;  // every warning is an error

    DemOptions dem;                 // the centerline's levels from a DEM, and the heights above the river
    DerivationOptions derivation;   // when centerline_path is empty
    ProgressListener progress;  // a library caller's, whether the bar is shown or not
};

// Metres, unless asked otherwise or the console program's rules are asked for: its results are whole
// centimetres.
inline ValueType gis_value_type(const BatchOptions& o)
{
    return o.value_type.value_or(o.like_console ? ValueType::int32 : ValueType::float32);
}

}  // namespace talvane

#endif
