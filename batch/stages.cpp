// The stages of a batch run. The linear run holds the river in proportion to its size: one bit
// per raster pixel and the altitudes of the river's pixels alone, and streams its result. The
// traced run keeps whole rasters: the mask, the centerline and the altitudes, plus the console
// program's other three for the pass-by-pass fill.
#include "stages.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <deque>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>

#include "converted_sink.h"
#include "descriptor.h"
#include "errors.h"
#include "gdal_sink.h"
#include "gis_output.h"
#include "fill.h"
#include "gdal_availability.h"
#include "fill_while_writing.h"
#include "input_raster.h"
#include "network_stage.h"
#include "raster_io.h"
#include "result_values.h"
#include "river_fill.h"

namespace talvane {

// The mask's grid, or one of its size alone.
Georeference result_grid(const RunInputs& inputs)
{
    return inputs.grid.value_or(Georeference{inputs.lines, inputs.columns, std::nullopt, ""});
}

namespace {

// The values that count, for messages: "value 1", "values 1,255", "any value but 0".
std::string values_text(const CountedValues& values, const RunInputs& inputs)
{
    if (inputs.console_rules)
        return "value 1";
    if (values.text().empty())
        return "any value but 0";
    const bool several = values.text().find_first_of(",-", 1) != std::string::npos;
    return (several ? "values " : "value ") + values.text();
}

void check_limits(int lines, int columns, int centerline_pixels, const RunInputs& inputs)
{
    switch (check_trace_limits(lines, columns, centerline_pixels)) {
    case TraceLimit::ok:
        return;
    case TraceLimit::raster_too_small:
        throw InputError("the raster of " + size_text(lines, columns) +
                         " is too small for the walk: it needs at least 2 lines and 2 columns");
    case TraceLimit::too_few_centerline_pixels:
        throw InputError("'" + inputs.centerline_path + "' holds " + counted(centerline_pixels, "centerline pixel") +
                         " (" + values_text(inputs.centerline_values, inputs) + "); the walk needs at least 2");
    }
}

// A mask that holds no river pixel leaves only the centerline with altitudes: a mistake, most
// likely, of the values that count; the console program's rules go on with it.
void tell_if_no_river(std::int64_t river_pixels, const RunInputs& inputs, RunContext& run)
{
    if (river_pixels != 0)
        return;
    const std::string what = "'" + inputs.mask_path + "' holds no river pixel (" +
                             values_text(inputs.river_values, inputs) + ")";
    const std::optional<long long> nodata = inputs.mask_nodata;
    if (!inputs.console_rules && nodata && inputs.river_values.counts(*nodata))  // a river exported as nodata
        throw InputError(what + ": there is no river to fill; its band " + std::to_string(inputs.mask_band) + " has " +
                         std::to_string(*nodata) + " for its nodata, which counts only where --river-values names "
                         "it on its own: if " + std::to_string(*nodata) + " is the river, give --river-values " +
                         std::to_string(*nodata));
    if (!inputs.console_rules)
        throw InputError(what + (inputs.river_values.text().empty() ? "" : "; see --river-values") +
                         ": there is no river to fill");
    run.warn(what + ": only the centerline has altitudes");
}

// The walk on whatever holds the centerline, with its checks, warnings and facts; walk(path) walks
// from ends. path: for centerline_pixels. By the console program's rules a start off the
// centerline and a dead end are warnings; otherwise the start lies on it and a dead end leaves the
// upper end unreached, an error.
template <class Walk>
WalkFacts walk_and_tell(int lines, int columns, int centerline_pixels, unsigned char start_value,
                        const EndPoints& ends, const RunInputs& inputs, RunContext& run, OwnedPath& path, Walk walk)
{
    run.stage("walking");
    WalkFacts facts;
    facts.centerline_pixels = centerline_pixels;
    check_limits(lines, columns, centerline_pixels, inputs);
    if (start_value != 1)
        run.warn("the start point " + std::to_string(ends.start_line) + "," + std::to_string(ends.start_column) +
                 " is not a centerline pixel (it holds " + std::to_string(start_value) +
                 "): the walk starts there all the same");
    const TraceOutcome outcome = walk(path.path());
    facts.path_length = outcome.points_reached;
    if (outcome.dead_end) {
        facts.dead_end = PixelPosition{outcome.stop_line, outcome.stop_column};
        // A start off the centerline is on the path but is not one of its pixels.
        const std::string met = "the walk met a dead end at line " + std::to_string(outcome.stop_line) +
                                ", column " + std::to_string(outcome.stop_column) + " after " +
                                std::to_string(outcome.centerline_pixels_reached) + " of " +
                                std::to_string(outcome.centerline_pixels) + " centerline pixels";
        if (!inputs.console_rules)
            throw InputError(met + ": the upper end is never reached; the network walk (without --walk chain) "
                                   "takes forks and gaps");
        run.warn(met + "; the rest of the centerline has no altitude");
    }
    return facts;
}

// The chain walk's start on a centerline pixel: where it lies, or the nearest one within --snap.
std::vector<SnappedPoint> place_chain_start(const CompactRiver& river, const std::vector<LineColumn>& pixels,
                                            const RunInputs& inputs, EndPoints& ends)
{
    if (river.start_centerline_value() == 1)
        return {};
    check_limits(river.lines(), river.columns(), static_cast<int>(pixels.size()), inputs);
    const PixelSpacing& spacing = inputs.spacing;
    const LineColumn start{ends.start_line, ends.start_column};
    const NearestPixel nearest = *nearest_pixel(pixels, start, spacing, [](std::size_t) { return true; });
    if (nearest.distance > inputs.snap)
        throw InputError(inputs.start_name + " is not on the centerline: the nearest centerline pixel is " +
                         spacing.pixel_text(nearest.at, inputs.start_given_in) + ", " +
                         spacing.text(nearest.distance) + " away" + snap_hint(nearest.distance));
    ends.start_line = nearest.at.line;
    ends.start_column = nearest.at.column;
    return {{0, inputs.start_name, start, nearest.at, nearest.distance, spacing.text(nearest.distance)}};
}

// The upper end given is where the chain walk ends, or within --snap of it.
void check_chain_end(const OwnedPath& path, const WalkFacts& facts, const RunInputs& inputs,
                     std::vector<SnappedPoint>& snapped)
{
    if (!inputs.end)
        return;
    const LineColumn end{inputs.end->line, inputs.end->column};
    const auto last_point = static_cast<std::size_t>(facts.path_length);
    const LineColumn last{path.lines[last_point], path.columns[last_point]};
    if (last == end)
        return;
    const PixelSpacing& spacing = inputs.spacing;
    const double distance = spacing.between(end, last);
    if (distance > inputs.snap)
        throw InputError(inputs.end_name + " is not where the walk ends: it ends at " +
                         spacing.pixel_text(last, inputs.end_given_in) + ", " +
                         spacing.text(distance) + " away" + snap_hint(distance) +
                         "; the network walk (without --walk chain) runs from --start to --end");
    snapped.push_back({1, inputs.end_name, end, last, distance, spacing.text(distance)});
}

// The pass-by-pass fill's own trace, counting what it fills and moving the bar at every pass.
class CountedTrace : public PrintedFillTrace {
public:
    // river_pixels: at least 1.
    CountedTrace(std::FILE* out, RunContext& run, std::int64_t river_pixels)
        : PrintedFillTrace(out, [] {}), run_(run), river_pixels_(river_pixels)
    {
    }
    void pass_started(int filled_last_pass) override
    {
        run_.stop_if_asked();
        PrintedFillTrace::pass_started(filled_last_pass);
        run_.progress.advance(static_cast<double>(filled) / static_cast<double>(river_pixels_));
    }
    void mean_stored(int i, int j, double mean_cm, int filled_so_far) override
    {
        PrintedFillTrace::mean_stored(i, j, mean_cm, filled_so_far);
        ++filled;
    }
    std::int64_t filled = 0;

private:
    RunContext& run_;
    // Divides the count of filled pixels, so it must not be 0; fill_pass_by_pass raises an empty
    // river's count to 1.
    std::int64_t river_pixels_;
};

// A GIS raster of the run, for what its band says it holds.
enum class RunRaster { result, chainage, rem, depth, centerline };

// The relief's rasters, always metres.
bool relief_raster(RunRaster raster)
{
    return raster == RunRaster::rem || raster == RunRaster::depth;
}

// Its values in the type --ot gives: metres, or centimetres scaled to metres; the relief's in
// metres, the drawn centerline's 1 on its pixels.
GdalOutputOptions gis_raster_options(const BatchOptions& o, const std::string& path, RunRaster raster)
{
    if (raster == RunRaster::centerline)
        return {o.cloud_optimized, o.creation_options, {}, path, {}, BandMeaning{"", "centerline", std::nullopt}};
    const bool metres = gis_value_type(o) == ValueType::float32 || relief_raster(raster);
    const char* const holds = raster == RunRaster::result     ? "water surface altitude"
                              : raster == RunRaster::chainage ? "distance along the channel from the start"
                              : raster == RunRaster::rem      ? "height above the water surface"
                                                              : "water depth";
    BandMeaning band{metres ? "m" : "cm", holds, metres ? std::nullopt : std::optional<double>(0.01)};
    return {o.cloud_optimized, o.creation_options, {}, path, {}, std::move(band)};
}

GisOutputPlan plan_gis_raster(const BatchOptions& o, const RunInputs& inputs, const std::string& path,
                              RunRaster raster)
{
    const GdalOutputOptions options = gis_raster_options(o, path, raster);
    if (relief_raster(raster) || (raster != RunRaster::centerline && gis_value_type(o) == ValueType::float32))
        return plan_gis_output<float>(path, result_grid(inputs), blank_value<float>(), options);
    return plan_gis_output<std::int32_t>(path, result_grid(inputs), no_value, options);
}

// The river's centerline pixels by line and column, in raster order.
std::vector<LineColumn> centerline_pixels_of(const CompactRiver& river)
{
    const auto columns = static_cast<CompactRiver::Position>(river.columns());
    std::vector<LineColumn> pixels;
    pixels.reserve(river.centerline_pixels().size());
    for (const CompactRiver::Position p : river.centerline_pixels())
        pixels.push_back({static_cast<int>(p / columns), static_cast<int>(p % columns)});
    return pixels;
}

// Every centerline pixel the network reaches gets its altitude; the others keep none; the ends and
// gauges off the centerline move onto it within --snap first. threads: those that first write the
// chainage, where it is asked for.
WalkedRiver walk_network_on(CompactRiver river, const NetworkInputs& given, int threads, RunContext& run)
{
    run.stage("walking");
    std::vector<LineColumn> pixels = centerline_pixels_of(river);
    NetworkInputs network = given;
    std::vector<Gauge> gauges;
    std::vector<std::string> names;
    for (const NamedGauge& g : network.gauges) {
        gauges.push_back(g.gauge);
        names.push_back(g.label());
    }
    std::vector<SnappedPoint> snapped =
        snap_gauges(pixels, gauges, names, network.snap, network.max_gap, network.spacing);
    for (const SnappedPoint& s : snapped)
        network.gauges[static_cast<std::size_t>(s.gauge)].gauge.at = s.to;
    NetworkWalk walk = walk_the_network(pixels, network, run);
    const auto altitudes = river.altitudes();
    OwnedPath path(static_cast<int>(walk.profile.size()));
    for (std::size_t k = 0; k < walk.profile.size(); ++k) {
        const auto p = static_cast<std::size_t>(walk.profile[k]);
        const int altitude_cm = *walk.pixels[p].altitude_cm;
        altitudes[river.rank(river.centerline_pixels()[p])] = altitude_cm;
        path.lines[k + 1] = pixels[p].line;
        path.columns[k + 1] = pixels[p].column;
        path.altitudes_m[k + 1] = altitude_cm / 100.0;
    }
    WalkFacts facts;
    facts.centerline_pixels = static_cast<int>(pixels.size());
    facts.path_length = static_cast<int>(walk.profile.size());
    facts.shape = river.centerline_shape();
    facts.network = walk.facts;
    for (const NamedGauge& g : network.gauges) {
        facts.gauge_names.push_back(g.name);
        facts.gauge_stations.push_back(g.station);
    }
    facts.snapped = std::move(snapped);
    facts.ground_metres = network.spacing.ground() != nullptr;
    HeldValues chainage;
    if (network.chainage) {
        chainage = HeldValues(river.held_pixels(), 0.0, threads);
        for (const int p : walk.profile)
            chainage[river.rank(river.centerline_pixels()[static_cast<std::size_t>(p)])] =
                walk.pixels[static_cast<std::size_t>(p)].distance;
    }
    return {std::move(river), std::move(path), std::move(facts), std::move(pixels), std::move(walk),
            std::move(chainage)};
}

}  // namespace

namespace {

// The quicklook's world file lies beside it; on a grid without georeferencing none is written, and
// with --overwrite one that was there is removed, as it would put the new picture in the wrong place.
const FilesBeside quicklook_beside{{".pgw"}, "talvane"};

// The drawn centerline as a line layer, with the files its driver writes beside it; none when it is
// named as a raster. Throws InputError when the mask has no map coordinates to draw it in.
std::optional<FilesBeside> centerline_layer_beside(const std::string& path, const RunInputs& inputs)
{
    const std::optional<std::string> driver = line_layer_driver(path);
    if (path.empty() || !driver)
        return std::nullopt;
    if (!inputs.grid || !inputs.grid->geotransform)
        throw InputError("--centerline-out '" + path + "' is a line layer, in map coordinates; the mask '" +
                         inputs.mask_path + "' has no georeferencing");
    FilesBeside beside{{}, "GDAL's " + *driver + " driver"};
    if (*driver == "ESRI Shapefile") {
        beside.suffixes = {".shx", ".dbf"};
        if (!inputs.grid->crs_wkt.empty())
            beside.suffixes.push_back(".prj");
    }
    return beside;
}

// Every output as the options name it, with the descriptors of raw rasters.
std::vector<NamedFile> named_outputs(const BatchOptions& o, bool result_file)
{
    std::vector<NamedFile> named;
    for (const std::string& raster : {result_file ? o.output_path : std::string(), o.chainage_path}) {
        if (raster.empty())
            continue;
        named.push_back({raster, ""});
        if (is_raw_name(raster))
            named.push_back({descriptor_path(raster), ""});
    }
    for (const std::string& optional : {o.quicklook_path, o.trace_path, o.report_path, o.profile_path,
                                        o.dem.rem_path, o.dem.depth_path, o.derivation.centerline_out_path,
                                        o.dem.rem_picture_path})
        if (!optional.empty())
            named.push_back({optional, ""});
    for (const std::string& picture : {o.quicklook_path, o.dem.rem_picture_path})
        if (!picture.empty())
            named.push_back({world_file_path(picture), quicklook_beside.note(picture)});
    return named;
}

}  // namespace

void check_outputs(const BatchOptions& o, bool result_file)
{
    const std::vector<NamedFile> named = named_outputs(o, result_file);
    check_output_paths(o, named);
    for (const NamedFile& output : named)
        check_final_name(output.path, "'" + output.path + "'" + output.note, o.overwrite);
}

PendingOutputs create_outputs(const BatchOptions& o, const RunInputs& inputs, RunContext& run, bool result_file)
{
    // The result and the chainage, each with what it is written with beside it; the relief's
    // rasters and the drawn centerline, GIS rasters only.
    struct Raster {
        std::string path;
        RunRaster kind;
        std::optional<PendingFile>* file;
        std::optional<PendingFile>* staging;
        std::optional<PendingFile>* descriptor;
        std::optional<GisOutputPlan> plan = {};  // for a GIS raster
    };
    PendingOutputs outputs;
    std::vector<Raster> rasters;
    if (result_file)
        rasters.push_back({o.output_path, RunRaster::result, &outputs.result, &outputs.result_staging,
                           &outputs.result_descriptor});
    if (!o.chainage_path.empty())
        rasters.push_back({o.chainage_path, RunRaster::chainage, &outputs.chainage, &outputs.chainage_staging,
                           &outputs.chainage_descriptor});
    if (!o.dem.rem_path.empty())
        rasters.push_back({o.dem.rem_path, RunRaster::rem, &outputs.rem, &outputs.rem_staging, nullptr});
    if (!o.dem.depth_path.empty())
        rasters.push_back({o.dem.depth_path, RunRaster::depth, &outputs.depth, &outputs.depth_staging, nullptr});
    const std::string& drawn_path = o.derivation.centerline_out_path;
    const std::optional<FilesBeside> drawn_layer = centerline_layer_beside(drawn_path, inputs);
    if (!drawn_path.empty() && !drawn_layer)
        rasters.push_back({drawn_path, RunRaster::centerline, &outputs.centerline_out, &outputs.centerline_out_staging,
                           nullptr});

    // Every file a GIS raster is written with on the inputs' grid, known before any output is
    // created and checked with the others.
    std::vector<NamedFile> paths = named_outputs(o, result_file);
    for (Raster& raster : rasters) {
        if (is_raw_name(raster.path))
            continue;
        raster.plan = plan_gis_raster(o, inputs, raster.path, raster.kind);
        if (!raster.plan->gdal.loses.empty())
            run.warn(raster.plan->gdal.loses);
        const FilesBeside& beside = raster.plan->beside;
        for (const std::string& path : beside.paths(raster.path))
            paths.push_back({path, beside.note(raster.path)});
    }
    if (drawn_layer)
        for (const std::string& path : drawn_layer->paths(drawn_path))
            paths.push_back({path, drawn_layer->note(drawn_path)});
    check_output_paths(o, paths);
    if (o.overwrite) {
        std::vector<std::string> kept;
        for (const std::vector<NamedFile>& files : {input_files(o), paths})
            for (const NamedFile& file : files)
                kept.push_back(file.path);
        for (Raster& raster : rasters)
            if (raster.plan)
                remove_replaced_files(*raster.plan, raster.path, kept);
    }

    // A raw raster has its descriptor beside it; a driver that writes by copying, its staging file.
    for (const Raster& raster : rasters) {
        if (raster.plan) {
            create_gis_output(raster.path, o.overwrite, *raster.plan, *raster.file, *raster.staging);
            continue;
        }
        raster.file->emplace(raster.path, o.overwrite);
        raster.descriptor->emplace(descriptor_path(raster.path), o.overwrite);
    }
    if (!o.quicklook_path.empty())
        outputs.quicklook.emplace(o.quicklook_path, o.overwrite, PendingFile::Kind::gis_dataset, quicklook_beside);
    if (drawn_layer)
        outputs.centerline_out.emplace(drawn_path, o.overwrite, PendingFile::Kind::gis_dataset, *drawn_layer);
    if (!o.dem.rem_picture_path.empty())
        outputs.rem_picture.emplace(o.dem.rem_picture_path, o.overwrite, PendingFile::Kind::gis_dataset,
                                    quicklook_beside);
    if (!o.trace_path.empty())
        outputs.trace.emplace(o.trace_path, o.overwrite);
    if (!o.report_path.empty())
        outputs.report.emplace(o.report_path, o.overwrite);
    if (!o.profile_path.empty())
        outputs.profile.emplace(o.profile_path, o.overwrite);
    return outputs;
}

void commit_outputs(PendingOutputs& outputs)
{
    std::vector<PendingFile*> files;
    for (std::optional<PendingFile>* optional :
         {&outputs.result, &outputs.result_descriptor, &outputs.quicklook, &outputs.trace, &outputs.report,
          &outputs.profile, &outputs.chainage, &outputs.chainage_descriptor, &outputs.rem, &outputs.depth,
          &outputs.centerline_out, &outputs.rem_picture})
        if (optional->has_value())
            files.push_back(&**optional);
    commit_together(files);
}

namespace {

// A raster of 32-bit integers, its descriptor written beside it and its disk space reserved.
std::unique_ptr<LineSink<std::int32_t>> create_raw_sink(const RunInputs& inputs, PendingFile& file,
                                                        PendingFile& descriptor)
{
    write_descriptor(descriptor.stream(), result_descriptor(inputs.lines, inputs.columns, inputs.pixel_size));
    const std::size_t bytes =
        static_cast<std::size_t>(inputs.lines) * static_cast<std::size_t>(inputs.columns) * sizeof(std::int32_t);
    if (const int error = ::posix_fallocate(::fileno(file.stream()), 0, static_cast<off_t>(bytes)); error != 0)
        throw FileError("cannot write '" + file.path() + "': " + std::strerror(error));
    return std::make_unique<RawResultSink>(file.stream(), file.path(), inputs.lines, inputs.columns);
}

// A GIS raster of T values through GDAL on the mask's grid, as it was planned.
template <class T>
std::unique_ptr<LineSink<T>> create_gis_sink(const BatchOptions& o, const RunInputs& inputs, PendingFile& file,
                                             const std::optional<PendingFile>& staging, RunRaster raster,
                                             RunContext& run)
{
    GdalOutputOptions options = gis_raster_options(o, file.path(), raster);
    options.copy_progress = [&run, started = false](double fraction) mutable {
        if (!std::exchange(started, true))
            run.progress.stage("copying");
        run.progress.advance(fraction);
    };
    return create_gis_output_sink<T>(file, staging, result_grid(inputs), blank_value<T>(), options);
}

// Distances in pixel sizes as whole numbers of 1 / per_pixel of a pixel size, no_value where there is none.
auto whole_distances(double per_pixel)
{
    return [per_pixel](double distance) {
        return std::isnan(distance) ? no_value : static_cast<std::int32_t>(rounded_half_away(distance * per_pixel));
    };
}

}  // namespace

std::unique_ptr<LineSink<std::int32_t>> create_result_sink(const BatchOptions& o, const RunInputs& inputs,
                                                           PendingOutputs& outputs, RunContext& run)
{
    if (outputs.result_descriptor)
        return create_raw_sink(inputs, *outputs.result, *outputs.result_descriptor);
    if (gis_value_type(o) == ValueType::int32)
        return create_gis_sink<std::int32_t>(o, inputs, *outputs.result, outputs.result_staging, RunRaster::result,
                                             run);
    return converted_sink<std::int32_t>(
        create_gis_sink<float>(o, inputs, *outputs.result, outputs.result_staging, RunRaster::result, run),
        [](std::int32_t centimetres) { return metres_of(centimetres); });  // inlined in the conversion's loop
}

std::unique_ptr<LineSink<float>> create_metres_sink(const BatchOptions& o, const RunInputs& inputs,
                                                    const std::string& path, std::optional<PendingFile>& file,
                                                    std::optional<PendingFile>& staging)
{
    if (!file)
        return nullptr;
    const RunRaster kind = path == o.dem.rem_path ? RunRaster::rem : RunRaster::depth;
    return create_gis_output_sink<float>(*file, staging, result_grid(inputs), blank_value<float>(),
                                         gis_raster_options(o, path, kind));
}

std::unique_ptr<LineSink<std::int32_t>> create_centerline_sink(const BatchOptions& o, const RunInputs& inputs,
                                                               PendingOutputs& outputs)
{
    if (!outputs.centerline_out || line_layer_driver(o.derivation.centerline_out_path))
        return nullptr;
    return create_gis_output_sink<std::int32_t>(
        *outputs.centerline_out, outputs.centerline_out_staging, result_grid(inputs), no_value,
        gis_raster_options(o, o.derivation.centerline_out_path, RunRaster::centerline));
}

std::unique_ptr<LineSink<double>> create_chainage_sink(const BatchOptions& o, const RunInputs& inputs,
                                                       PendingOutputs& outputs, RunContext& run)
{
    if (!outputs.chainage)
        return nullptr;
    if (outputs.chainage_descriptor)
        return converted_sink<double>(create_raw_sink(inputs, *outputs.chainage, *outputs.chainage_descriptor),
                                      whole_distances(WholeChainage{}.per_pixel));
    const auto gis = [&]<class T>(T) {
        return create_gis_sink<T>(o, inputs, *outputs.chainage, outputs.chainage_staging, RunRaster::chainage, run);
    };
    if (gis_value_type(o) == ValueType::int32)
        return converted_sink<double>(gis(std::int32_t{}), whole_distances(100.0 * inputs.pixel_side));
    return converted_sink<double>(gis(float{}),
                                  [side = inputs.pixel_side](double distance) { return map_distance(distance, side); });
}

std::unique_ptr<Quicklook> create_quicklook(const BatchOptions& o, const RunInputs& inputs, PendingOutputs& outputs)
{
    if (!outputs.quicklook)
        return nullptr;
    try {
        return std::make_unique<Quicklook>(outputs.quicklook->temporary_path(), inputs.lines, inputs.columns,
                                           o.quicklook_size, o.quicklook_path_drawing,
                                           inputs.grid ? inputs.grid->geotransform : std::nullopt,
                                           outputs.quicklook->path(), inputs.threads);
    } catch (const MemoryError& e) {
        throw MemoryError(std::string(e.what()) + "; a smaller --quicklook-size than " +
                          std::to_string(o.quicklook_size) + " makes a smaller one");
    }
}

// The path is marked here, before any strip can reach the quicklook, and is not needed after the
// constructor. The result sink and the quicklook are only borrowed and must outlive this object.
ResultSinks::ResultSinks(LineSink<std::int32_t>& result, Quicklook* quicklook, const std::vector<PixelPosition>& path)
    : result_(result), quicklook_(quicklook)
{
    if (quicklook_ != nullptr)
        for (const PixelPosition& point : path)
            quicklook_->mark_path(point.line, point.column);
}

std::function<void(int line, int column)> ResultSinks::unvalued_river() const
{
    if (quicklook_ == nullptr)
        return {};
    return [quicklook = quicklook_](int line, int column) { quicklook->mark_unvalued_river(line, column); };
}

void ResultSinks::write(int first_line, int line_count, const std::int32_t* values)
{
    result_.write(first_line, line_count, values);
    if (quicklook_ != nullptr)
        quicklook_->write(first_line, line_count, values);
}

int ResultSinks::sparse_block_columns() const
{
    const int result_blocks = result_.sparse_block_columns();
    return result_blocks > 0 || quicklook_ == nullptr ? result_blocks : 64;
}

void ResultSinks::write_sparse(int first_line, int line_count, const std::int32_t* values,
                               const std::vector<ColumnRun>& held)
{
    if (result_.sparse_block_columns() > 0)
        result_.write_sparse(first_line, line_count, values, held);
    else
        result_.write(first_line, line_count, values);
    if (quicklook_ != nullptr)
        quicklook_->write_sparse(first_line, line_count, values, held);
}

// To be called once after the last strip. run_batch reads the colour bar's altitudes only after
// this.
void ResultSinks::finish()
{
    result_.finish();
    if (quicklook_ != nullptr)
        quicklook_->finish();
}

InputFiles open_inputs(const RunInputs& inputs, RunContext& run)
{
    const auto values = [&](const CountedValues& counted) {
        return inputs.console_rules ? std::nullopt : std::optional<CountedValues>(counted);
    };
    return {InputRaster(inputs.mask_path, inputs.mask_band, values(inputs.river_values), inputs.lines, inputs.columns,
                        &run.progress, inputs.mask_polygons ? &*inputs.grid : nullptr, LayerGeometry::polygons),
            inputs.centerline_path.empty()
                ? nullptr
                : std::make_unique<InputRaster>(inputs.centerline_path, inputs.centerline_band,
                                                values(inputs.centerline_values), inputs.lines, inputs.columns,
                                                nullptr, inputs.centerline_lines ? &*inputs.grid : nullptr,
                                                LayerGeometry::lines)};
}

void tell_of_nodata_hiding_values(const InputFiles& files, const RunInputs& inputs, RunContext& run)
{
    const auto tell = [&](const InputRaster& raster, const CountedValues& values, const std::string& path, int band,
                          const char* what, const char* option) {
        const auto nodata = raster.nodata();
        const std::string has = "band " + std::to_string(band) + " of '" + path + "' has " +
                                (nodata ? std::to_string(*nodata) : "") + " for its nodata";
        if (values.counts_nodata(nodata))
            run.warn(has + ", which " + option + " names: its pixels count as " + what + " all the same");
        else if (nodata && values.only(*nodata))
            run.warn(has + ": none of its pixels counts as " + what);
    };
    tell(files.mask, inputs.river_values, inputs.mask_path, inputs.mask_band, "river", "--river-values");
    if (files.centerline)
        tell(*files.centerline, inputs.centerline_values, inputs.centerline_path, inputs.centerline_band,
             "centerline", "--centerline-values");
}

CompactRiver read_river(LineSource& mask, LineSource& centerline, const RunInputs& inputs, RunContext& run)
{
    run.stage("reading");
    CompactRiver river(mask, centerline, inputs.ends.start_line, inputs.ends.start_column, inputs.threads);
    tell_if_no_river(river.river_pixels(), inputs, run);
    return river;
}

WalkedRiver walk_centerline(CompactRiver river, const RunInputs& inputs, RunContext& run)
{
    if (inputs.network) {
        if (river.centerline_pixels().empty())
            throw InputError(inputs.centerline_lines  // lines burned onto the mask's grid that miss it
                                 ? "the lines of '" + inputs.centerline_path + "' cross no pixel of the mask's raster "
                                   "of " + size_text(river.lines(), river.columns()) + ": do they lie elsewhere, or is "
                                   "the mask's coordinate system not the one their map coordinates are in?"
                                 : "'" + inputs.centerline_path + "' holds no centerline pixel (" +
                                       values_text(inputs.centerline_values, inputs) + "): there is no centerline to walk");
        if (inputs.centerline_lines)
            tell_of_lines_over_land(river, inputs, run);
        return walk_network_on(std::move(river), *inputs.network, inputs.threads, run);
    }
    const auto centerline_pixels = static_cast<int>(river.centerline_pixels().size());
    EndPoints ends = inputs.ends;
    std::vector<SnappedPoint> snapped;
    if (!inputs.console_rules)
        snapped = place_chain_start(river, centerline_pixels_of(river), inputs, ends);
    OwnedPath path(centerline_pixels);
    WalkFacts facts = walk_and_tell(river.lines(), river.columns(), centerline_pixels,
                                    snapped.empty() ? river.start_centerline_value() : 1, ends, inputs, run, path,
                                    [&](const Path& p) { return trace_centerline(river, ends, p); });
    if (!inputs.console_rules)
        check_chain_end(path, facts, inputs, snapped);
    facts.snapped = std::move(snapped);
    WalkedRiver walked{std::move(river), std::move(path), facts, {}, std::nullopt, {}};
    walked.facts.shape = walked.river.centerline_shape();
    return walked;
}

namespace {

// A held pixel's distance along the channel where the river holds an altitude, NaN elsewhere.
struct ChainageValue {
    std::span<const std::int32_t> altitudes;
    const HeldValues& chainage;
    double operator()(std::size_t k) const { return altitudes[k] == no_value ? blank_value<double>() : chainage[k]; }
};

// For a file whose pixels need no tally.
struct NoVisit {
    void operator()(CompactRiver::Position, std::size_t) const {}
};

// The chainage after the fill; finishes the sink. Precondition: the walk carried it.
void write_chainage(const FilledRiver& filled, LineSink<double>& sink, RunContext& run)
{
    run.stage("writing chainage");
    const CompactRiver& river = filled.walked.river;
    write_held_values(river, sink, ChainageValue{river.altitudes(), filled.walked.chainage}, NoVisit{});
    sink.finish();
}

// A file written beside the fill, each strip as soon as the fill can no longer change it (taken
// in order, it and every strip above it); a file written in place takes the strips the fill holds
// open as drafts, all blank, and their river once they are final. value(k): held pixel k's value;
// visit(p, k): called on each held pixel written.
template <class T, class Value, class Visit>
class StripsBesideFill {
public:
    StripsBesideFill(LineSink<T>& sink, const CompactRiver& river, Value value, Visit visit, int strip)
        : sink_(sink), river_(river), value_(value), visit_(visit), strip_(strip),
          values_(static_cast<std::size_t>(strip) * static_cast<std::size_t>(river.columns()), blank_value<T>())
    {
    }
    StripWriting writing()
    {
        StripWriting writing{strip_,
                             [this](int first, int count) {
                                 write_held_strip(river_, sink_, first, count, values_, value_, visit_);
                             },
                             {},
                             {},
                             {},
                             {}};
        writing.in_order = !sink_.writes_in_any_order();
        if (PixelRunWriter<T>* file = sink_.pixel_runs()) {
            // All blank: a sink that keeps a converted blank strip writes it as it is.
            writing.draft = [this](int first, int count) { sink_.write_sparse(first, count, values_.data(), {}); };
            writing.patch = [this, file](int first, int count) {
                write_held_pages(river_, *file, first, count, values_, page_runs_, value_, visit_);
            };
        }
        return writing;
    }

private:
    LineSink<T>& sink_;
    const CompactRiver& river_;
    Value value_;
    Visit visit_;
    int strip_;
    std::vector<T> values_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> page_runs_;
};

using ChainageStrips = StripsBesideFill<double, ChainageValue, NoVisit>;

// The quicklook's share of a strip, taken from the river's held pixels alone: no strip of the
// result's is made for it.
void take_held_strip(Quicklook& quicklook, const CompactRiver& river, int first_line, int line_count)
{
    const auto altitudes = river.altitudes();
    const auto columns = static_cast<CompactRiver::Position>(river.columns());
    CompactRiver::Position line_start = 0, line_end = 0;
    std::size_t row = 0;
    river.for_each_held(first_line, line_count, [&](CompactRiver::Position p, std::size_t k) {
        if (altitudes[k] == no_value)
            return;
        if (p >= line_end) {
            const auto line = static_cast<int>(p / columns);
            line_start = static_cast<CompactRiver::Position>(line) * columns;
            line_end = line_start + columns;
            row = quicklook.row_of(line);
        }
        quicklook.take(row, static_cast<int>(p - line_start), altitudes[k]);
    });
}

}  // namespace

std::unique_ptr<DraftsAhead> draft_result_ahead(LineSink<std::int32_t>& result, int threads)
{
    if (threads <= 1 || !result.writes_in_any_order() || result.pixel_runs() == nullptr)
        return nullptr;
    const int strip = result_strip_lines(result);
    auto blank = std::make_shared<const std::vector<std::int32_t>>(
        static_cast<std::size_t>(strip) * static_cast<std::size_t>(result.columns()), no_value);
    return std::make_unique<DraftsAhead>(strip, result.lines(), [&result, blank](int first, int count) {
        result.write(first, count, blank->data());
    });
}

FilledRiver fill_and_write(WalkedRiver walked, bool fill_edges, int threads, ResultSinks& sink,
                           const std::vector<LineSink<double>*>& chainages, RunContext& run, DraftsAhead* drafts_ahead)
{
    run.stage("filling");
    CompactRiver& river = walked.river;
    const auto river_pixels = static_cast<double>(std::max<std::int64_t>(1, river.river_pixels()));
    // The quicklook's labels need GDAL's module, loaded as the river fills: by its first layer the
    // fill's threads have all started, which would each have waited for the load.
    bool module_asked = sink.quicklook() == nullptr;
    const auto progress = [&](std::span<const FilledPixel>, std::int64_t filled) {
        if (!std::exchange(module_asked, true))
            start_loading_gdal_formats();
        run.stop_if_asked();
        run.progress.advance(static_cast<double>(filled) / river_pixels);
    };
    const auto writing = [&] { run.progress.stage("writing"); };
    ResultTally tally(sink.unvalued_river());
    const auto flags = river.flags();
    const auto altitudes = river.altitudes();
    const auto columns = static_cast<CompactRiver::Position>(river.columns());
    const auto altitude = [&](std::size_t k) { return altitudes[k]; };
    // Held pixels off the river that hold a value are the walk's points. Only a river pixel without
    // a value needs its line and column: two divisions spared on nearly every pixel.
    const auto tally_pixel = [&](CompactRiver::Position p, std::size_t k) {
        if (altitudes[k] == no_value && (flags[k] & CompactRiver::river) != 0)
            tally.river_pixel(static_cast<int>(p / columns), static_cast<int>(p % columns), no_value);
        else
            tally.path_point(altitudes[k]);
    };
    RiverFillOutcome outcome;
    // Every file on a writer thread of its own beside the fill, where there are threads: one
    // taken in order (a GIS raster) gets its strips from the top as far as the fill has made them
    // final, and the rest once it is over, at the same time as the other files. A result taken in
    // order alone gains nothing from it: the strips that stay open longest lie anywhere in the river.
    const bool beside = threads > 1 && (sink.writes_in_any_order() || !chainages.empty());
    // Any strip drafted ahead is written again, whole or patched; the writer of a file written in
    // place beside the fill waits for the drafts under way, not the fill.
    PixelRunWriter<std::int32_t>* const file = beside ? sink.result().pixel_runs() : nullptr;
    if (drafts_ahead != nullptr && file == nullptr)
        drafts_ahead->stop();
    if (beside) {
        // The result on a writer of its own, as without a quicklook, the quicklook on another.
        LineSink<std::int32_t>& result = sink.result();
        const int strip = result_strip_lines(result);
        StripsBesideFill result_strips(result, river, altitude, tally_pixel, strip);
        StripWriting strips = result_strips.writing();
        strips.fill_over = writing;
        if (file != nullptr && drafts_ahead != nullptr)
            strips.drafted_from_top = [drafts_ahead] { return drafts_ahead->stop(); };
        std::vector<StripWriting> writings{strips};
        if (Quicklook* quicklook = sink.quicklook())
            writings.push_back({strip,
                                [&river, quicklook, held = false](int first, int count) mutable {
                                    if (!std::exchange(held, true))
                                        quicklook->hold_memory();
                                    take_held_strip(*quicklook, river, first, count);
                                },
                                {},
                                {},
                                {},
                                {}});
        // Each chainage on a writer of its own: a second file as large as the result.
        std::deque<ChainageStrips> chainage_strips;
        // One taken in order keeps its own strips: their blocks are then written as they always are.
        for (LineSink<double>* chainage : chainages)
            writings.push_back(chainage_strips
                                   .emplace_back(*chainage, river, ChainageValue{river.altitudes(), walked.chainage},
                                                 NoVisit{},
                                                 chainage->writes_in_any_order() ? strip : result_strip_lines(*chainage))
                                   .writing());
        // Each file beside the result takes a core from the fill: a layer waits for its slowest
        // share, and a share that waits for a core holds the whole layer up.
        const int fill_threads = std::max(1, threads - static_cast<int>(writings.size() - 1));
        outcome = fill_river_while_writing(river, {fill_edges, fill_threads}, walked.chainage.values(), writings,
                                           progress);
    } else {
        outcome = fill_river(river, {fill_edges, threads}, walked.chainage.values(), progress);
        writing();
        write_held_values(river, sink, altitude, tally_pixel);
    }
    sink.finish();
    FilledRiver filled{std::move(walked), {}, tally.facts()};
    filled.fill.passes = outcome.passes;
    filled.fill.filled = outcome.filled;
    for (LineSink<double>* chainage : chainages) {
        if (beside)
            chainage->finish();
        else
            write_chainage(filled, *chainage, run);
    }
    return filled;
}

LoadedRasters read_rasters(LineSource& mask_source, LineSource& centerline_source, const RunInputs& inputs,
                           RunContext& run)
{
    run.stage("reading");
    const auto read_whole = [&](LineSource& source) {
        RasterBlock<unsigned char> raster(inputs.lines, inputs.columns);
        source.read(0, inputs.lines, raster.cells());
        return raster;
    };
    RasterBlock<unsigned char> mask = read_whole(mask_source);
    tell_if_no_river(std::count(mask.cells(), mask.cells() + mask.cell_count(), static_cast<unsigned char>(1)),
                     inputs, run);
    return {std::move(mask), read_whole(centerline_source)};
}

WalkedRasters walk_rasters(LoadedRasters rasters, const RunInputs& inputs, RunContext& run)
{
    RasterBlock<int> altitude(inputs.lines, inputs.columns);
    const Grid<unsigned char> centerline = rasters.centerline.grid();
    const EndPoints& ends = inputs.ends;
    const unsigned char start_value = centerline(ends.start_line, ends.start_column);
    const int centerline_pixels = count_centerline_pixels(centerline);
    OwnedPath path(centerline_pixels);
    int points_reached = 0;
    WalkFacts facts = walk_and_tell(inputs.lines, inputs.columns, centerline_pixels, start_value, ends,
                                    inputs, run, path, [&](const Path& p) {
                                        const TraceOutcome outcome =
                                            trace_centerline(centerline, {}, altitude.grid(), {}, ends, p);
                                        points_reached = outcome.points_reached;
                                        return outcome;
                                    });
    unmark_path(centerline, path.path(), points_reached, start_value);
    facts.shape = centerline_shape(centerline);
    return {std::move(rasters), std::move(altitude), std::move(path), facts};
}

TracedRiver fill_pass_by_pass(WalkedRasters walked, std::FILE* trace_file, RunContext& run)
{
    run.stage("filling");
    const RasterBlock<unsigned char>& mask = walked.rasters.mask;
    const auto river_pixels = std::max<std::int64_t>(
        1, std::count(mask.cells(), mask.cells() + mask.cell_count(), static_cast<unsigned char>(1)));
    RasterBlock<unsigned char> known(mask.lines(), mask.columns()), known_prov(mask.lines(), mask.columns());
    RasterBlock<int> altitude_prov(mask.lines(), mask.columns());
    CountedTrace trace(trace_file, run, river_pixels);
    FillFacts fill;
    fill.passes = propagate_means({mask.view(), walked.rasters.centerline.view(), known.grid(), known_prov.grid(),
                                   walked.altitude.grid(), altitude_prov.grid()},
                                  trace);
    fill.filled = trace.filled;
    fill.pass_by_pass = true;
    return {std::move(walked), fill};
}

ResultFacts write_rasters(TracedRiver& river, ResultSinks& sink, RunContext& run)
{
    run.stage("writing");
    WalkedRasters& walked = river.walked;
    const Grid<const int> altitude = walked.altitude.view();
    const int strip = strip_lines_for(sink.preferred_strip_lines(), altitude.lines,
                                      static_cast<std::size_t>(altitude.columns) * sizeof(std::int32_t));
    for (int i = 0; i < altitude.lines; i += strip) {
        const int count = std::min(strip, altitude.lines - i);
        sink.write(i, count, altitude.rows[i]);
        run.progress.advance(static_cast<double>(i + count) / altitude.lines);
    }
    ResultFacts facts = result_facts(walked.rasters.mask.view(), altitude, walked.path.path(),
                                     walked.facts.path_length, sink.unvalued_river());
    sink.finish();
    return facts;
}

}  // namespace talvane
