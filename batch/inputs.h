// The inputs a batch run needs, settled before any raster is read: every path checked against
// the others, the sizes taken from the descriptors (or --size), the end points checked.
#ifndef TALVANE_BATCH_INPUTS_H
#define TALVANE_BATCH_INPUTS_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "georeference.h"
#include "run_context.h"
#include "run_options.h"
#include "snapping.h"
#include "walk.h"

namespace talvane {

// A chainage written as 32-bit integers: how many of them one pixel size along the channel makes,
// and what one of them is, for messages.
struct WholeChainage {
    double per_pixel = 100.0;
    std::string unit = "hundredths of a pixel size";
};

// The network walk's gauges, the two ends first, each inside the raster, and its choices.
struct NetworkInputs {
    std::vector<NamedGauge> gauges;
    double max_gap = 0.0;
    Interpolation interpolation = Interpolation::steps;
    bool allow_decrease = false;
    bool chainage = false;  // the distance along the channel carried through the fill
    std::optional<WholeChainage> whole_chainage;  // none: no chainage, or one of floating-point values
    double snap = 0.0;
    PixelSpacing spacing;   // the mask's, for --snap and for distances in messages
    bool centerline_drawn = false;  // from the mask, through the ends and the tributaries given
};

// The DEM's options on the mask's grid: the window in the walk's distance unit (pixel sizes, or
// metres on a grid in longitude and latitude), the reach in pixel sizes.
struct DemInputs {
    std::string path;
    int band = 1;
    double quantile = 0.0;
    double smoothing = 0.0;
    double bump_m = 0.0;
    bool start_held = false;  // the ends' altitudes given, and so held
    bool end_held = false;
    double rem_reach = 0.0;   // infinity: everywhere
    SurfaceBeyond rem_surface = SurfaceBeyond::fill;
    int rem_nearest = 8;
    std::vector<double> rem_reach_by_line{};  // on a grid in longitude and latitude, in place of rem_reach
};

struct RunInputs {
    std::string mask_path;
    std::string centerline_path;
    int mask_band = 1;  // of an input GDAL reads
    int centerline_band = 1;
    int lines = 0;  // the mask's size, at which both rasters are read
    int columns = 0;
    int pixel_size = 0;  // the mask's, for the result's descriptor
    EndPoints ends;
    std::optional<PixelPosition> end;  // the upper end, when given
    // The mask's grid when GDAL reads it: the result's georeferencing and the ends' map coordinates.
    std::optional<Georeference> grid;
    std::optional<NetworkInputs> network;  // with --walk network
    bool fill_edges = false;
    bool centerline_lines = false;  // the centerline is line layers, burned onto the mask's grid
    int threads = 1;  // that read the inputs, at most; above 1, the result and a chainage are written beside the fill
    std::optional<DemInputs> dem{};          // with --dem
    std::vector<LineColumn> tributaries{};   // for a centerline drawn from the mask (centerline_path empty)
    bool mask_polygons = false;  // the mask is polygon layers, burned onto grid
    std::optional<long long> mask_nodata{};  // its band's, of a mask GDAL reads: the hint when no pixel counts
    // The map units one pixel size along the channel makes: the side of the grid's pixels, or the
    // pixel size without a geotransform. Pixels that are not square give the side of a square of
    // their area. On a grid in longitude and latitude (ground), the walk measures in metres along
    // the ground and pixel_side is 1.
    double pixel_side = 1.0;
    bool square_pixels = true;
    std::shared_ptr<const GroundSteps> ground{};
    PixelSpacing spacing{};  // the mask's, for distances between points
    // The console program's rules: the inputs' bytes as read, its warnings where it goes on.
    bool console_rules = false;
    CountedValues river_values{};  // the values that count in the mask, and in the centerline
    CountedValues centerline_values{};
    std::string start_name{};  // each end as the user gave it: "--start 17,0"
    std::string end_name{};
    // The system of the map coordinates each end was given in (empty: the mask's); none: by line and column.
    std::optional<std::string> start_given_in{};
    std::optional<std::string> end_given_in{};
    double snap = 0.0;  // see BatchOptions
};

// Whether the name ends in extension (".png"), whatever the letters' case.
bool has_extension(const std::string& path, std::string_view extension);
// A raster read or written as raw bytes with a descriptor beside it: its name ends in .raw.
bool is_raw_name(const std::string& path);

// The descriptor beside a raster: its path with .txt for its extension.
std::string descriptor_path(const std::string& raster_path);
// A file a run reads or writes, and why when its path alone does not say it, for messages
// (" (GDAL reads it with 'mask.asc')"), or empty.
struct NamedFile {
    std::string path;
    std::string note;
};
// The files a run reads: the inputs, the descriptors of raw ones and the files GDAL reads with
// the others (a header, a shapefile's .prj), the gauges and the grid of polygons among them.
std::vector<NamedFile> input_files(const BatchOptions& options);
// Throws InputError when an output would replace an input file or another output.
void check_output_paths(const BatchOptions& options, const std::vector<NamedFile>& outputs);
// Throws FileError for a descriptor, a raster or a gauges file that cannot be read, InputError
// for sizes, georeferencing, end points or gauges the run cannot use; warns when the sizes of two raw inputs differ.
RunInputs settle_inputs(const BatchOptions& options, RunContext& run);
// The inputs of a run on rasters of a known size, files or not, on grid when it is known: the end
// points placed and checked against that size. pixel_size: for the descriptor of a raw result;
// none: the options'. Throws InputError.
RunInputs settle_known_size(const BatchOptions& options, int lines, int columns,
                            std::optional<Georeference> grid = std::nullopt,
                            std::optional<int> pixel_size = std::nullopt);

// "3 lines and 1 column".
std::string size_text(int lines, int columns);
// "1 pixel", "2 pixels"; things: the plural when it is not thing with an s.
std::string counted(long long count, const char* thing, const char* things = nullptr);

}  // namespace talvane

#endif
