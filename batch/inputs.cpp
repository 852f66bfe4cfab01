// Settling a batch run's inputs: descriptors read through the core, sizes and end points checked.
#include "inputs.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>

#include <sys/stat.h>

#include "altitude_steps.h"
#include "descriptor.h"
#include "errors.h"
#include "line_layers.h"
#include "machine.h"
#include "number_text.h"
#include "gdal_availability.h"
#include "gdal_sink.h"
#include "gdal_source.h"
#include "path_clash.h"

namespace talvane {

namespace {

// In pixel-size units of the descriptor; used when neither --pixel-size nor the input itself
// supplies a size.
constexpr int default_pixel_size = 1;

struct SettledSize {
    Descriptor size;
    std::string descriptor;  // the descriptor it was read from; empty: it came from --size or the file
    bool sized_by_option = false;  // a raw raster without its descriptor, sized by --size
    int fields_read = 0;
    std::optional<Georeference> grid;  // of an input GDAL reads
    bool polygons = false;             // a mask of polygon layers, burned onto grid
    std::optional<long long> nodata;   // its band's, of an input GDAL reads
};

// --pixel-size for the descriptor of a raw result (a whole number then), else the grid's pixel width
// when it is one of at least 1, else 1.
int descriptor_pixel_size(const std::optional<Georeference>& grid, const BatchOptions& o)
{
    if (o.pixel_size)
        return static_cast<int>(std::clamp(std::round(*o.pixel_size), -2e9, 2e9));
    const auto& g = grid ? grid->geotransform : std::nullopt;
    if (g && std::fabs((*g)[1]) >= 1.0 && std::fabs((*g)[1]) < 2e9)
        return static_cast<int>(std::lround(std::fabs((*g)[1])));
    return default_pixel_size;
}

// An input's size from the descriptor beside it, or --size when it has none.
SettledSize settle_size(const std::string& raster_path, const BatchOptions& o)
{
    SettledSize settled;
    Descriptor& d = settled.size;
    const std::string path = descriptor_path(raster_path);
    std::FILE* const file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        const int descriptor_error = errno;
        // A raster missing too (a name mistyped) is what to hear of, not its descriptor.
        struct stat raster;
        if (::stat(raster_path.c_str(), &raster) != 0)
            throw FileError("cannot open '" + raster_path + "': " + std::strerror(errno));
        if (!o.size)
            throw FileError("cannot open the descriptor '" + path + "' of '" + raster_path + "': " +
                            std::strerror(descriptor_error) + "; give the raster's size with --size LINES,COLUMNS");
        settled.sized_by_option = true;
        d.lines = o.size->lines;
        d.columns = o.size->columns;
        d.pixel_size = descriptor_pixel_size(std::nullopt, o);
        return settled;
    }
    settled.descriptor = path;
    try {
        settled.fields_read = read_checked_descriptor(file, path, d);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    return settled;
}

// The options that stand in for a descriptor, said when nothing needs them; the mask's pixel
// size, said when its descriptor lacks it.
void settle_pixel_size(SettledSize& mask, const SettledSize& centerline, const BatchOptions& o, RunContext& run)
{
    if (o.size && !mask.sized_by_option && !centerline.sized_by_option)
        run.warn("--size " + std::to_string(o.size->lines) + "," + std::to_string(o.size->columns) +
                 " is not used: " +
                 (mask.descriptor.empty() || centerline.descriptor.empty() ? "both inputs give their own size"
                                                                          : "both inputs have their descriptors"));
    const std::string given = o.pixel_size ? "--pixel-size " + shortest_text(*o.pixel_size) : "";
    if (!is_raw_name(o.output_path)) {
        // It gives the side of the grid's pixels to polygons without --grid, and to distances in map
        // units without a geotransform.
        const bool sides_pixels = (mask.polygons && o.grid_path.empty()) ||
                                  (!is_raw_name(o.mask_path) && !mask.grid->geotransform &&
                                   (!o.profile_path.empty() || !o.chainage_path.empty()));
        if (o.pixel_size && !sides_pixels)
            run.warn(given + " is not used: the result '" + o.output_path + "' has no descriptor");
        return;
    }
    if (mask.descriptor.empty())
        return;
    if (mask.fields_read >= 6) {
        if (o.pixel_size)
            run.warn(given + " is not used: the mask's descriptor '" + mask.descriptor + "' gives the pixel size");
        return;
    }
    if (o.pixel_size) {
        mask.size.pixel_size = descriptor_pixel_size(std::nullopt, o);
        run.warn("the mask's descriptor '" + mask.descriptor + "' gives no pixel size (its sixth field): the result's "
                 "descriptor takes " + given);
        return;
    }
    run.warn("the mask's descriptor '" + mask.descriptor + "' gives no pixel size (its sixth field): the result's "
             "descriptor gives " + std::to_string(mask.size.pixel_size) + "; give it with --pixel-size N");
}

SettledSize settled_on(const Georeference& grid, const BatchOptions& o)
{
    SettledSize settled{{}, "", false, 0, grid, false, std::nullopt};
    settled.size.lines = grid.lines;
    settled.size.columns = grid.columns;
    settled.size.pixel_size = descriptor_pixel_size(grid, o);
    return settled;
}

// An input's size: from its descriptor when raw, else from the file with its georeferencing.
SettledSize settle_input(const std::string& path, int band, const BatchOptions& o)
{
    if (is_raw_name(path))
        return settle_size(path, o);
    const GdalLineSource source(path, band);
    SettledSize settled = settled_on(source.georeference(), o);
    settled.nodata = source.nodata();
    return settled;
}

// A mask of polygon layers: on the grid of --grid, or on square pixels of --pixel-size over their extent.
SettledSize settle_polygon_mask(const BatchOptions& o)
{
    const std::string layers = "--mask '" + o.mask_path + "' holds polygon layers";
    if (o.mask_band != 1)
        throw InputError("--mask-band " + std::to_string(o.mask_band) + ": " + layers + ", which have no bands");
    Georeference grid;
    if (!o.grid_path.empty()) {
        grid = raster_grid(o.grid_path);
        if (!grid.geotransform)
            throw InputError("--grid: '" + o.grid_path + "' has no georeferencing, so the polygons of '" +
                             o.mask_path + "' cannot be placed on it");
    } else if (o.pixel_size) {
        if (!(*o.pixel_size > 0.0))
            throw InputError("--pixel-size: " + shortest_text(*o.pixel_size) + " is not above 0: it is the side of "
                             "the pixels that the polygons of '" + o.mask_path + "' are burned onto");
        grid = grid_over_layers(o.mask_path, *o.pixel_size);
    } else {
        throw InputError(layers + ", which are burned onto a grid: give --grid RASTER for the grid of a raster, or "
                         "--pixel-size SIZE for square pixels of that side over their extent");
    }
    BurnedLayers(o.mask_path, grid, LayerGeometry::polygons);  // its layers polygons, before anything is compared
    SettledSize settled = settled_on(grid, o);
    settled.polygons = true;
    return settled;
}

// The map units of one pixel size along the channel.
void settle_pixel_side(RunInputs& in, const BatchOptions& o)
{
    if (in.grid && in.grid->geotransform) {
        const auto& g = *in.grid->geotransform;
        const double across = std::hypot(g[1], g[4]);
        const double down = std::hypot(g[2], g[5]);
        in.square_pixels = std::fabs(across - down) <= 1e-9 * across &&
                           std::fabs(g[1] * g[2] + g[4] * g[5]) <= 1e-9 * across * down;
        in.pixel_side = in.square_pixels ? across : std::sqrt(std::fabs(g[1] * g[5] - g[2] * g[4]));
        // Degrees are no length: the walk measures metres along the ground.
        if (std::optional<GroundSteps> steps = ground_steps(*in.grid)) {
            in.ground = std::make_shared<const GroundSteps>(std::move(*steps));
            in.pixel_side = 1.0;
            in.square_pixels = true;
        }
    } else {
        // A raw mask's descriptor gives its own pixel size, which --pixel-size only stands in for.
        in.pixel_side = o.pixel_size && !is_raw_name(o.mask_path) ? *o.pixel_size : in.pixel_size;
    }
    in.spacing = PixelSpacing(in.grid, in.ground);
}

// The pixel that holds a point in map coordinates; it must lie inside the raster.
// crs: the point's coordinate system; empty: the mask's.
PixelPosition pixel_of_point(const std::string& option, MapPoint point, const BatchOptions& o, const RunInputs& in,
                             const std::string& crs)
{
    const std::string given = option + ": " + coordinates_text(point);
    if (!in.grid)
        throw InputError(given + " cannot be placed on the mask '" + o.mask_path +
                         "', a raw raster without georeferencing; give it by line and column");
    PixelIndex pixel;
    try {
        pixel = pixel_containing(*in.grid, o.mask_path, point, crs);
    } catch (const InputError& e) {
        throw InputError(option + ": " + e.what());
    }
    // Many rasters away: most often metres given as degrees, or the other way round.
    const bool far_off = std::abs(pixel.line) > 10LL * in.lines || std::abs(pixel.column) > 10LL * in.columns;
    if (pixel.line < 0 || pixel.line >= in.lines || pixel.column < 0 || pixel.column >= in.columns)
        throw InputError(given + (crs.empty() ? "" : " in " + crs) + " lies at line " +
                         std::to_string(pixel.line) + ", column " + std::to_string(pixel.column) +
                         ", outside the raster of " + size_text(in.lines, in.columns) +
                         (far_off ? std::string(", far beyond it: are its coordinates in another coordinate system "
                                                "than ") +
                                        (crs.empty() ? "the mask's" : "that") +
                                        "? --xy-crs names the ends', --gauges-crs the gauges'"
                                  : ""));
    return {static_cast<int>(pixel.line), static_cast<int>(pixel.column)};
}

void check_inside(const std::string& what, PixelPosition p, int lines, int columns)
{
    if (p.line < 0 || p.line >= lines || p.column < 0 || p.column >= columns)
        throw InputError(what + ": " + std::to_string(p.line) + "," + std::to_string(p.column) +
                         " lies outside the raster of " + size_text(lines, columns));
}

// An end as the user gave it, for messages: "--start 17,0" or "--start-xy 500000,0".
std::string end_name(const char* option, const std::optional<MapPoint>& xy, PixelPosition p)
{
    // A point given in map coordinates is named by them, not by the pixel found for it, so that
    // the message matches what was typed.
    if (xy)
        return std::string(option) + "-xy " + coordinates_text(*xy);
    return std::string(option) + " " + std::to_string(p.line) + "," + std::to_string(p.column);
}

// A level held exactly rounds to the nearest centimetre, which must stay above the no-value marker
// (-999.989 m passes the truncation of the console program's rule, not this one).
void check_level(const std::string& name, double metres)
{
    if (level_centimetres(metres) > no_value)
        return;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, metres);
    throw InputError(name + ": '" + std::string(text, written.ptr) +
                     "' m is at or below -999.99 m, to the centimetre, which the result keeps for no value");
}

// Gauges drawn as points, placed in map coordinates on the mask's grid.
std::vector<NamedGauge> point_gauges(const BatchOptions& o, const RunInputs& in)
{
    if (!in.grid || !in.grid->geotransform)
        throw InputError("the gauges '" + o.gauges_path + "' are points, which need a georeferenced mask; the mask '" +
                         o.mask_path + "' has none");
    if (!o.gauges_crs.empty())
        throw UsageError("--gauges-crs: '" + o.gauges_crs + "' is the system of a CSV's x and y; the point layers "
                         "of '" + o.gauges_path + "' carry their own");
    std::vector<NamedGauge> gauges;
    for (const PointOnGrid& p : read_points(o.gauges_path, o.gauge_field, *in.grid)) {
        NamedGauge g{{{}, p.value}, "'" + o.gauges_path + "' feature " + std::to_string(p.feature), p.at, p.name, ""};
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, p.value);
        std::string what_is_wrong;
        if (!read_metres(std::string_view(text, static_cast<std::size_t>(written.ptr - text)), g.gauge.altitude_m,
                         what_is_wrong))
            throw InputError(g.label() + ": " + o.gauge_field + " " + what_is_wrong);
        gauges.push_back(std::move(g));
    }
    return gauges;
}

// The ends as the first two gauges, then --gauge and the gauges file, each inside the raster.
NetworkInputs settle_network(const BatchOptions& o, const RunInputs& in)
{
    const PixelPosition start{in.ends.start_line, in.ends.start_column};
    NetworkInputs network{{{{{start.line, start.column}, o.start_altitude_m},
                            in.start_name, o.start_xy, "", o.xy_crs},
                           {{{in.end->line, in.end->column}, o.end_altitude_m},
                            in.end_name, o.end_xy, "", o.xy_crs}},
                          o.max_gap, o.interpolation, o.allow_decrease, !o.chainage_path.empty(), std::nullopt,
                          o.snap, in.spacing};
    if (network.chainage && is_raw_name(o.chainage_path))
        network.whole_chainage = in.ground ? WholeChainage{100.0, "centimetres"} : WholeChainage{};
    else if (network.chainage && gis_value_type(o) == ValueType::int32)
        network.whole_chainage = WholeChainage{100.0 * in.pixel_side, "centimetres"};
    std::vector<NamedGauge> given = o.gauges;
    if (!o.gauges_path.empty()) {
        const std::vector<NamedGauge> from_file =
            !has_extension(o.gauges_path, ".csv") && is_vector_file(o.gauges_path) ? point_gauges(o, in)
                                                                                   : read_gauges_csv(o.gauges_path, o.gauge_field);
        if (!o.gauges_crs.empty() &&
            std::any_of(from_file.begin(), from_file.end(), [](const NamedGauge& g) { return !g.xy; }))
            throw UsageError("--gauges-crs: '" + o.gauges_path + "' gives its gauges by line and column, which have "
                             "no coordinate system");
        given.insert(given.end(), from_file.begin(), from_file.end());
    }
    for (NamedGauge& g : given)
        if (g.xy) {
            if (g.crs.empty())
                g.crs = o.gauges_crs;
            const PixelPosition p = pixel_of_point("the gauge " + g.label(), *g.xy, o, in, g.crs);
            g.gauge.at = {p.line, p.column};
        }
    // A station given twice, as an end and again in the gauges file, is one gauge, known by its
    // station's name. A profile fed back as gauges holds hundreds of thousands: looked up, not
    // compared in pairs.
    const auto key = [](const NamedGauge& g) {
        return std::tuple(g.gauge.at.line, g.gauge.at.column, g.gauge.altitude_m);
    };
    std::map<std::tuple<int, int, double>, std::size_t> seen;
    for (std::size_t k = 0; k < network.gauges.size(); ++k)
        seen.emplace(key(network.gauges[k]), k);
    for (NamedGauge& g : given) {
        const auto [known, added] = seen.emplace(key(g), network.gauges.size());
        if (added)
            network.gauges.push_back(std::move(g));
        else if (network.gauges[known->second].station.empty())
            network.gauges[known->second].station = g.station;
    }
    for (std::size_t g = 2; g < network.gauges.size(); ++g) {
        const LineColumn at = network.gauges[g].gauge.at;
        check_inside("the gauge " + network.gauges[g].label(), {at.line, at.column}, in.lines, in.columns);
        check_level("the gauge " + network.gauges[g].label(), network.gauges[g].gauge.altitude_m);
    }
    return network;
}

DemInputs settle_dem(const BatchOptions& o, const RunInputs& in)
{
    const DemOptions& d = o.dem;
    const double side = in.pixel_side;
    DemInputs dem{d.path,
                  d.band,
                  d.quantile,
                  d.smoothing ? *d.smoothing / side : default_smoothing_pixels,
                  d.bump_m,
                  d.start_altitude_given,
                  d.end_altitude_given,
                  d.rem_distance ? *d.rem_distance / side : std::numeric_limits<double>::infinity(),
                  d.rem_surface,
                  d.rem_nearest};
    if (in.ground) {
        // The window runs along the walk's metres; the default's pixel sizes are those of the
        // grid's middle line. The reach counts the pixels of each line.
        if (!d.smoothing)
            dem.smoothing = default_smoothing_pixels * in.ground->square_side(in.lines / 2);
        if (d.rem_distance)
            for (int line = 0; line < in.lines; ++line)
                dem.rem_reach_by_line.push_back(*d.rem_distance / in.ground->square_side(line));
    }
    return dem;
}

// The tributaries' upper ends of a centerline drawn from the mask, each inside the raster.
std::vector<LineColumn> settle_tributaries(const BatchOptions& o, const RunInputs& in)
{
    std::vector<LineColumn> tributaries = o.derivation.tributaries;
    for (const MapPoint& xy : o.derivation.tributaries_xy) {
        const PixelPosition p = pixel_of_point("--tributary-xy", xy, o, in, "");
        tributaries.push_back({p.line, p.column});
    }
    for (const LineColumn t : tributaries)
        check_inside("--tributary", {t.line, t.column}, in.lines, in.columns);
    return tributaries;
}

}  // namespace

// The four-iterator form of equal also compares lengths, so ".tif" does not match ".tiff". Only
// the last extension counts: "mask.raw.gz" is not ".raw". The casts to unsigned char are needed
// because tolower is undefined for negative char values.
bool has_extension(const std::string& path, std::string_view extension)
{
    const std::string own = std::filesystem::path(path).extension().string();
    return std::equal(own.begin(), own.end(), extension.begin(), extension.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool is_raw_name(const std::string& path)
{
    return has_extension(path, ".raw");
}

// Only the last extension is replaced: "mask.v2.raw" gives "mask.v2.txt".
std::string descriptor_path(const std::string& raster_path)
{
    return std::filesystem::path(raster_path).replace_extension(".txt").string();
}

// Only a count of 1 takes the singular, so 0 gives "0 pixels".
std::string counted(long long count, const char* thing, const char* things)
{
    if (count == 1)
        return "1 " + std::string(thing);
    return std::to_string(count) + " " + (things != nullptr ? std::string(things) : std::string(thing) + "s");
}

std::string size_text(int lines, int columns)
{
    return counted(lines, "line") + " and " + counted(columns, "column");
}

std::vector<NamedFile> input_files(const BatchOptions& o)
{
    std::vector<NamedFile> inputs;
    for (const std::string& input : {o.mask_path, o.centerline_path, o.gauges_path, o.grid_path, o.dem.path}) {
        if (input.empty())
            continue;
        inputs.push_back({input, ""});
        if (is_raw_name(input)) {
            inputs.push_back({descriptor_path(input), ""});
            continue;
        }
        // A table of gauges is read by this program alone, as the one file it is.
        if (input == o.gauges_path && has_extension(input, ".csv"))
            continue;
        const std::vector<std::string> files = gdal_dataset_files(input);
        for (std::size_t k = 1; k < files.size(); ++k)
            inputs.push_back({files[k], " (GDAL reads it with '" + input + "')"});
    }
    return inputs;
}

void check_output_paths(const BatchOptions& o, const std::vector<NamedFile>& outputs)
{
    const std::vector<NamedFile> inputs = input_files(o);
    if (std::filesystem::path(o.output_path).extension() == ".txt")
        throw InputError("--output: '" + o.output_path + "' ends in .txt, the name its descriptor takes");
    const auto paths = [](const std::vector<NamedFile>& files) {
        std::vector<std::string> named;
        for (const NamedFile& file : files)
            named.push_back(file.path);
        return named;
    };
    const auto clash = find_path_clash(paths(inputs), paths(outputs));
    if (!clash)
        return;
    const NamedFile& output = outputs[clash->output];
    if (clash->other_is_output) {
        const std::string& other_note = outputs[clash->other].note;
        throw InputError("two outputs are the same file: '" + output.path + "'" +
                         (output.note.empty() ? other_note : output.note));
    }
    const NamedFile& input = inputs[clash->other];
    throw InputError("the output '" + output.path + "'" + output.note + " would replace the input '" + input.path +
                     "'" + input.note);
}

RunInputs settle_inputs(const BatchOptions& o, RunContext& run)
{
    const bool mask_polygons = !is_raw_name(o.mask_path) && is_vector_file(o.mask_path);
    SettledSize mask = mask_polygons ? settle_polygon_mask(o) : settle_input(o.mask_path, o.mask_band, o);
    if (!mask_polygons && !o.grid_path.empty())
        throw InputError("--grid '" + o.grid_path + "' gives the grid of a mask of polygon layers; the mask '" +
                         o.mask_path + "' is a raster, on a grid of its own");
    if (o.centerline_path.empty()) {
        // The centerline is drawn from the mask, on its grid.
        settle_pixel_size(mask, mask, o, run);
        RunInputs inputs = settle_known_size(o, mask.size.lines, mask.size.columns, mask.grid, mask.size.pixel_size);
        inputs.mask_polygons = mask_polygons;
        inputs.mask_nodata = mask.nodata;
        return inputs;
    }
    if (!is_raw_name(o.centerline_path) && is_vector_file(o.centerline_path)) {
        // Lines are burned onto the mask's grid and walked as a network.
        if (o.walk != WalkKind::network)
            throw UsageError("--centerline '" + o.centerline_path + "' holds line layers: walk them with --walk network");
        if (!o.centerline_values.text().empty())
            throw UsageError("--centerline-values " + o.centerline_values.text() + ": the centerline '" +
                             o.centerline_path + "' holds line layers, every line of which is centerline");
        if (!mask.grid || !mask.grid->geotransform)
            throw InputError("--centerline '" + o.centerline_path + "' holds line layers, which are burned onto the "
                             "mask's grid; the mask '" + o.mask_path + "' has no georeferencing");
        settle_pixel_size(mask, mask, o, run);
        RunInputs inputs = settle_known_size(o, mask.size.lines, mask.size.columns, mask.grid, mask.size.pixel_size);
        inputs.centerline_lines = true;
        inputs.mask_polygons = mask_polygons;
        inputs.mask_nodata = mask.nodata;
        return inputs;
    }
    const SettledSize centerline = settle_input(o.centerline_path, o.centerline_band, o);
    settle_pixel_size(mask, centerline, o, run);
    const Descriptor& mask_size = mask.size;
    const Descriptor& centerline_size = centerline.size;
    const int lines = mask_size.lines;
    const int columns = mask_size.columns;
    if (mask.grid && centerline.grid) {
        if (const auto difference = georeference_difference(*mask.grid, o.mask_path, *centerline.grid, o.centerline_path))
            throw InputError(*difference);
    } else if (centerline_size.lines != lines || centerline_size.columns != columns) {
        const std::string sizes = "the centerline has " + size_text(centerline_size.lines, centerline_size.columns) +
                                  ", the mask " + size_text(lines, columns);
        if (mask.grid || centerline.grid)
            throw InputError(sizes + ": '" + o.mask_path + "' and '" + o.centerline_path + "' must be of one size");
        run.warn(sizes + ": the centerline is read at the mask's size");
    }
    if (!is_raw_name(o.output_path) && !mask.grid && gdal_available())
        run.warn("the mask '" + o.mask_path + "' has no georeferencing, and so neither has the result '" +
                 o.output_path + "'");
    RunInputs inputs = settle_known_size(o, lines, columns, mask.grid, mask_size.pixel_size);
    inputs.mask_polygons = mask_polygons;
    inputs.mask_nodata = mask.nodata;
    return inputs;
}

RunInputs settle_known_size(const BatchOptions& o, int lines, int columns, std::optional<Georeference> grid,
                            std::optional<int> pixel_size)
{
    RunInputs in{o.mask_path, o.centerline_path, o.mask_band, o.centerline_band, lines, columns,
                 pixel_size.value_or(descriptor_pixel_size(std::nullopt, o)), {}, std::nullopt, std::move(grid),
                 std::nullopt, o.fill_edges};
    settle_pixel_side(in, o);
    if (!o.trace_path.empty() && static_cast<std::uint64_t>(lines) * static_cast<std::uint64_t>(columns) > UINT32_MAX)
        throw InputError("a raster of " + size_text(lines, columns) +
                         " is too large for --trace, which holds whole rasters: at most 4294967295 pixels");
    // Raw rasters hold every pixel; the blocks a GIS raster holds are known once it is open.
    check_index_fits(lines, columns, is_raw_name(o.mask_path) && is_raw_name(o.centerline_path) ? 1.0 : 0.0,
                     memory_limits());
    const PixelPosition start = o.start_xy ? pixel_of_point("--start-xy", *o.start_xy, o, in, o.xy_crs) : o.start;
    check_inside("--start", start, lines, columns);
    in.end = o.end_xy ? pixel_of_point("--end-xy", *o.end_xy, o, in, o.xy_crs) : o.end;
    if (in.end)
        check_inside("--end", *in.end, lines, columns);
    in.ends = {start.line, start.column, o.start_altitude_m, o.end_altitude_m, !o.like_console};
    if (in.ends.exact_levels) {
        check_level("--start-altitude", o.start_altitude_m);
        check_level("--end-altitude", o.end_altitude_m);
    }
    in.threads = o.threads;
    in.start_name = end_name("--start", o.start_xy, start);
    if (in.end)
        in.end_name = end_name("--end", o.end_xy, *in.end);
    if (o.start_xy)
        in.start_given_in = o.xy_crs;
    if (o.end_xy)
        in.end_given_in = o.xy_crs;
    in.snap = o.snap;
    in.console_rules = o.like_console;
    in.river_values = o.river_values;
    in.centerline_values = o.centerline_values;
    if (o.walk == WalkKind::network)
        in.network = settle_network(o, in);
    if (!o.dem.path.empty())
        in.dem = settle_dem(o, in);
    if (o.centerline_path.empty()) {
        in.tributaries = settle_tributaries(o, in);
        if (in.network)
            in.network->centerline_drawn = true;
    }
    return in;
}

}  // namespace talvane
