// A batch run as the list of its stages, then the commit of every output and the report.
#include "run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "converted_sink.h"
#include "dem_reading.h"
#include "dem_stage.h"
#include "relief_picture.h"
#include "errors.h"
#include "machine.h"
#include "network_stage.h"
#include "raster_io.h"
#include "result_values.h"
#include "stages.h"

namespace talvane {

namespace {

// The path's arrays count their points from 1, so slot 0 is skipped: a length of 3 copies slots 1
// to 3 to indexes 0 to 2. The length must not exceed the points the walk stored.
std::vector<PixelPosition> points_reached(const OwnedPath& path, int path_length)
{
    std::vector<PixelPosition> points;
    points.reserve(static_cast<std::size_t>(path_length));
    for (std::size_t k = 1; k <= static_cast<std::size_t>(path_length); ++k)
        points.push_back({path.lines[k], path.columns[k]});
    return points;
}

// A caller's sink, written through and left to the caller.
template <class T>
class BorrowedSink : public LineSink<T> {
public:
    explicit BorrowedSink(LineSink<T>& sink) : sink_(sink) {}
    int lines() const override { return sink_.lines(); }
    int columns() const override { return sink_.columns(); }
    int preferred_strip_lines() const override { return sink_.preferred_strip_lines(); }
    void write(int first_line, int line_count, const T* values) override { sink_.write(first_line, line_count, values); }
    void finish() override { sink_.finish(); }
    bool writes_in_any_order() const override { return sink_.writes_in_any_order(); }

private:
    LineSink<T>& sink_;
};

EndFacts end_facts(PixelPosition pixel, const RunInputs& inputs)
{
    return {pixel, inputs.grid ? pixel_centre(*inputs.grid, pixel.line, pixel.column) : std::nullopt};
}

// River pixels the fill could not reach from any valued pixel; the console program's rules leave
// the raster's edges so, and say nothing of them.
void tell_of_unvalued_river(const ResultFacts& result, const RunInputs& inputs, RunContext& run)
{
    if (inputs.console_rules || !result.unvalued_box)
        return;
    run.warn(counted(result.unvalued_river, "river pixel") + " in " + box_text(*result.unvalued_box) +
             (result.unvalued_river == 1 ? " has" : " have") +
             " no value: no valued pixel reaches " + (result.unvalued_river == 1 ? "it" : "them") +
             " through the river");
}

// What a run reads and writes: its settled inputs, the two rasters it reads and every sink it
// writes. trace: the pass-by-pass fill's, or none for the linear fill; profiles and chainages: the
// network walk's, a file's, a caller's, both or none.
struct RunStreams {
    const RunInputs& inputs;
    LineSource& mask;
    LineSource* centerline;  // none when it is drawn from the mask
    LineSink<std::int32_t>& result;
    Quicklook* quicklook = nullptr;
    std::FILE* trace = nullptr;
    std::vector<std::FILE*> profiles;
    std::vector<LineSink<double>*> chainages;
};

// The linear run: the river held in proportion to its size, its result streamed.
struct LinearRun {
    const RunStreams& io;
    RunContext& run;
    DraftsAhead* drafts_ahead;  // the result's, or none

    WalkedRiver read_and_walk() const
    {
        return walk_centerline(read_river(io.mask, *io.centerline, io.inputs, run), io.inputs, run);
    }
    void fill_and_write(WalkedRiver walked, ResultSinks& sink, RunFacts& facts) const
    {
        const FilledRiver river =
            talvane::fill_and_write(std::move(walked), io.inputs.fill_edges, io.inputs.threads, sink, io.chainages, run,
                                    drafts_ahead);
        facts.fill = river.fill;
        facts.result = river.result;
        tell_of_unvalued_river(facts.result, io.inputs, run);
        for (std::FILE* profile : io.profiles)
            write_profile(profile, river.walked.centerline_pixels, *river.walked.network, io.inputs);
    }
};

// The traced run: whole rasters, the pass-by-pass fill and its trace.
struct TracedRun {
    const RunStreams& io;
    RunContext& run;

    WalkedRasters read_and_walk() const
    {
        return walk_rasters(read_rasters(io.mask, *io.centerline, io.inputs, run), io.inputs, run);
    }
    void fill_and_write(WalkedRasters walked, ResultSinks& sink, RunFacts& facts) const
    {
        TracedRiver river = fill_pass_by_pass(std::move(walked), io.trace, run);
        facts.fill = river.fill;
        facts.result = write_rasters(river, sink, run);
    }
};

// From the inputs to the result and its quicklook, the walked path marked on the quicklook.
template <class Steps>
void run_steps(const Steps& steps, RunOutcome& outcome)
{
    auto walked = steps.read_and_walk();
    outcome.facts.walk = walked.facts;
    outcome.path = points_reached(walked.path, walked.facts.path_length);
    ResultSinks sinks(steps.io.result, steps.io.quicklook, outcome.path);
    steps.fill_and_write(std::move(walked), sinks, outcome.facts);
}

void run_stages(const RunStreams& io, RunContext& run, RunOutcome& outcome)
{
    if (io.trace != nullptr) {
        run_steps(TracedRun{io, run}, outcome);
    } else {
        const std::unique_ptr<DraftsAhead> drafts = draft_result_ahead(io.result, io.inputs.threads);
        run_steps(LinearRun{io, run, drafts.get()}, outcome);
    }
}

// What only a run with a DEM or a drawn centerline reads and writes; none where not asked for.
// dem: a caller's DEM on the mask's grid, or none to read the file the inputs name.
struct DemStreams {
    Grid<const float> dem;
    LineSink<float>* rem = nullptr;
    LineSink<float>* depth = nullptr;
    LineSink<std::int32_t>* centerline = nullptr;
    std::string rem_picture_path{};  // where the relative elevation's picture is written; empty: none
    int picture_side = 2048;
    std::string rem_picture_final_path{};  // its name once the run is complete
    std::string centerline_layer_path{};   // where the drawn centerline goes as a line layer; empty: none
    std::string centerline_layer_final_path{};
};

// From the mask read whole: the centerline drawn when none is given, the walk, the DEM's levels
// when the inputs ask for them, the fill and the relief.
void run_whole_mask_stages(const RunStreams& io, const DemStreams& dem_io, RunContext& run, RunOutcome& outcome)
{
    const RunInputs& inputs = io.inputs;
    RunFacts& facts = outcome.facts;
    run.stage("reading");
    const Raster<unsigned char> mask = read_whole(io.mask);
    std::optional<Raster<unsigned char>> centerline;
    if (io.centerline != nullptr) {
        centerline.emplace(read_whole(*io.centerline));
    } else {
        DrawnCenterline drawn = draw_centerline(mask, inputs, run);
        facts.drawn = drawn.facts;
        if (dem_io.centerline != nullptr)
            write_centerline(drawn.raster, *dem_io.centerline);
        if (!dem_io.centerline_layer_path.empty())
            write_centerline_layer(drawn.lines, *inputs.grid, dem_io.centerline_layer_path,
                                   dem_io.centerline_layer_final_path);
        centerline.emplace(std::move(drawn.raster));
    }
    const RunInputs walk_inputs = inputs.dem ? inputs_for_walk(inputs) : inputs;
    std::optional<CompactRiver> river_read;
    {
        RasterSource mask_lines(mask), centerline_lines(*centerline);
        river_read.emplace(read_river(mask_lines, centerline_lines, walk_inputs, run));
        centerline.reset();  // the compact river holds it from here on
    }
    WalkedRiver walked = walk_centerline(std::move(*river_read), walk_inputs, run);
    std::optional<DemOnGrid> read;
    Grid<const float> dem = dem_io.dem;
    DemLevels levels;
    if (inputs.dem) {
        facts.dem.emplace();
        if (dem.empty()) {
            run.stage("reading the DEM");
            read.emplace(read_dem(inputs.dem->path, inputs.dem->band, result_grid(inputs)));
            dem = read->metres.view();
            facts.dem->resampled_because = read->reading.resampled_because;
        }
        tell_of_unmarked_nodata(dem, inputs.dem->path, read.has_value(), run);
        facts.dem->path = inputs.dem->path;
        facts.dem->quantile = inputs.dem->quantile;
        facts.dem->smoothing = inputs.dem->smoothing;
        facts.dem->bump_m = inputs.dem->bump_m;
        levels = level_from_dem(walked, mask, dem, inputs, *facts.dem, run);
    }
    facts.walk = walked.facts;
    outcome.path = points_reached(walked.path, facts.walk.path_length);
    const bool relief =
        inputs.dem && (dem_io.rem != nullptr || dem_io.depth != nullptr || !dem_io.rem_picture_path.empty());
    std::optional<Raster<float>> kept;
    std::optional<KeptResult> keeping;
    if (relief) {
        kept.emplace(inputs.lines, inputs.columns, no_height);
        keeping.emplace(io.result, *kept);
    }
    ResultSinks sinks(relief ? static_cast<LineSink<std::int32_t>&>(*keeping) : io.result, io.quicklook, outcome.path);
    const FilledRiver river = fill_and_write(std::move(walked), inputs.fill_edges, inputs.threads, sinks, io.chainages, run);
    facts.fill = river.fill;
    facts.result = river.result;
    tell_of_unvalued_river(facts.result, inputs, run);
    for (std::FILE* profile : io.profiles)
        write_profile(profile, river.walked.centerline_pixels, *river.walked.network, inputs,
                      inputs.dem ? &levels : nullptr);
    std::optional<ReliefPicture> picture;
    if (!dem_io.rem_picture_path.empty())
        picture.emplace(dem_io.rem_picture_path, dem, result_grid(inputs), dem_io.picture_side,
                        dem_io.rem_picture_final_path, inputs.threads);
    if (relief)
        facts.dem->relief = write_relief(*kept, mask, dem, river.walked, levels, *inputs.dem,
                                         {dem_io.rem, dem_io.depth, picture ? &*picture : nullptr}, run);
    if (picture)
        facts.dem->rem_picture = RemPictureFacts{dem_io.rem_picture_final_path, picture->top_m(), picture->labelled()};
}

// Distances along the channel cross pixels in every direction: a single side for them is exact only
// on square pixels.
void tell_of_pixel_side(const BatchOptions& o, const RunInputs& inputs, RunContext& run)
{
    const bool map_distances = !o.profile_path.empty() || (!o.chainage_path.empty() && !is_raw_name(o.chainage_path));
    if (inputs.square_pixels || !map_distances)
        return;
    char side[32];
    std::snprintf(side, sizeof side, "%.10g", inputs.pixel_side);
    run.warn("the pixels of '" + o.mask_path + "' are not square: distances along the channel in map units take " +
             side + ", the side of a square pixel of the same area, for a pixel size");
}

// The outputs beside the result: the quicklook, the trace, the profiles and the chainages. A
// caller's profile and chainage are written beside the files', with the network walk alone.
struct SideOutputs {
    std::unique_ptr<Quicklook> quicklook;
    std::unique_ptr<LineSink<double>> chainage;
    std::FILE* trace = nullptr;
    std::vector<std::FILE*> profiles;
    std::vector<LineSink<double>*> chainages;
    std::unique_ptr<LineSink<double>> caller_chainage;
};

SideOutputs open_side_outputs(const BatchOptions& o, const RunInputs& inputs, PendingOutputs& outputs,
                              const CallerRasters* caller, RunContext& run)
{
    SideOutputs side;
    side.trace = outputs.trace ? outputs.trace->stream() : nullptr;
    side.quicklook = create_quicklook(o, inputs, outputs);
    side.chainage = create_chainage_sink(o, inputs, outputs, run);
    if (outputs.profile)
        side.profiles.push_back(outputs.profile->stream());
    if (side.chainage)
        side.chainages.push_back(side.chainage.get());
    if (caller != nullptr && inputs.network) {
        if (caller->profile != nullptr)
            side.profiles.push_back(caller->profile);
        if (caller->chainage != nullptr) {
            side.caller_chainage = converted_sink<double, float>(
                std::make_unique<BorrowedSink<float>>(*caller->chainage),
                [pixel_side = inputs.pixel_side](double distance) { return map_distance(distance, pixel_side); });
            side.chainages.push_back(side.caller_chainage.get());
        }
    }
    return side;
}

// The run on the files named: the inputs opened, the result's sinks created, the stages run.
void run_on_files(const BatchOptions& o, const RunInputs& inputs, PendingOutputs& outputs, const SideOutputs& side,
                  RunContext& run, RunOutcome& outcome)
{
    RunFacts& facts = outcome.facts;
    facts.output_path = outputs.result->path();
    facts.output_type = is_raw_name(o.output_path) || gis_value_type(o) == ValueType::int32 ? "Int32" : "Float32";
    if (outputs.result_descriptor)
        facts.output_descriptor_path = outputs.result_descriptor->path();
    InputFiles files = open_inputs(inputs, run);
    check_index_fits(inputs.lines, inputs.columns,
                     std::max(files.mask.held_share(), files.centerline ? files.centerline->held_share() : 0.0),
                     memory_limits());
    tell_of_nodata_hiding_values(files, inputs, run);
    const std::unique_ptr<LineSink<std::int32_t>> result = create_result_sink(o, inputs, outputs, run);
    const RunStreams io{inputs, files.mask, files.centerline.get(), *result, side.quicklook.get(), side.trace,
                        side.profiles, side.chainages};
    if (inputs.dem || !files.centerline) {
        const auto rem = create_metres_sink(o, inputs, o.dem.rem_path, outputs.rem, outputs.rem_staging);
        const auto depth = create_metres_sink(o, inputs, o.dem.depth_path, outputs.depth, outputs.depth_staging);
        const auto drawn = create_centerline_sink(o, inputs, outputs);
        run_whole_mask_stages(io,
                              {{}, rem.get(), depth.get(), drawn.get(),
                               outputs.rem_picture ? outputs.rem_picture->temporary_path() : std::string(),
                               o.quicklook_size, o.dem.rem_picture_path,
                               outputs.centerline_out && !drawn ? outputs.centerline_out->temporary_path()
                                                                : std::string(),
                               o.derivation.centerline_out_path},
                              run, outcome);
    } else {
        run_stages(io, run, outcome);
    }
}

void tell_of_quicklook(const Quicklook& quicklook, const std::string& path, RunFacts& facts, RunContext& run)
{
    facts.quicklook = QuicklookFacts{path, quicklook.bar(), quicklook.has_world_file() ? world_file_path(path) : ""};
    if (quicklook.bar() && !quicklook.labelled())
        run.warn("this build of talvane draws no text: the colour bar of the quicklook '" + path +
                 "' is not labelled (its altitudes are in the report and the summary)");
}

}  // namespace

RunOutcome run_batch(const BatchOptions& o, const CallerRasters* caller, std::function<bool()> stop_asked)
{
    const auto started = std::chrono::steady_clock::now();
    check_outputs(o, caller == nullptr);  // before the inputs are read
    RunContext run(o.quiet, caller == nullptr, o.progress, o.strict);
    run.stop_asked = std::move(stop_asked);
    RunInputs inputs = caller != nullptr ? settle_known_size(o, caller->mask.lines(), caller->mask.columns(), caller->grid)
                                         : settle_inputs(o, run);
    if (caller != nullptr && caller->chainage != nullptr && inputs.network)
        inputs.network->chainage = true;
    if (caller == nullptr && inputs.dem)
        check_dem(inputs.dem->path, inputs.dem->band, result_grid(inputs));  // with the other inputs, before the walk
    tell_of_pixel_side(o, inputs, run);
    PendingOutputs outputs = create_outputs(o, inputs, run, caller == nullptr);
    run.tell_gdal_warnings();
    RunOutcome outcome;
    RunFacts& facts = outcome.facts;
    facts.lines = inputs.lines;
    facts.columns = inputs.columns;
    facts.start = end_facts({inputs.ends.start_line, inputs.ends.start_column}, inputs);
    if (inputs.end)
        facts.end = end_facts(*inputs.end, inputs);
    try {
        const SideOutputs side = open_side_outputs(o, inputs, outputs, caller, run);
        if (caller != nullptr) {
            const RunStreams io{inputs, caller->mask, caller->centerline, caller->result, side.quicklook.get(),
                                side.trace, side.profiles, side.chainages};
            if (inputs.dem || caller->centerline == nullptr)
                run_whole_mask_stages(io, {caller->dem, caller->rem, caller->depth, nullptr}, run, outcome);
            else
                run_stages(io, run, outcome);
        } else {
            run_on_files(o, inputs, outputs, side, run, outcome);
        }
        if (side.quicklook)
            tell_of_quicklook(*side.quicklook, outputs.quicklook->path(), facts, run);
        for (const SnappedPoint& s : facts.walk.snapped)
            if (s.gauge == 0 || s.gauge == 1)
                (s.gauge == 0 ? facts.start : *facts.end) = end_facts({s.to.line, s.to.column}, inputs);
    } catch (const std::bad_alloc&) {
        throw MemoryError("not enough memory for rasters of " + size_text(inputs.lines, inputs.columns));
    }
    run.tell_gdal_warnings();
    run.progress.finish();

    facts.warnings = run.warnings;
    facts.wall_time_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (outputs.report) {
        const std::string json = report_json(facts).dump(2) + "\n";
        std::fwrite(json.data(), 1, json.size(), outputs.report->stream());
    }
    run.stop_if_asked();
    commit_outputs(outputs);
    if (!o.quiet)
        std::fputs(summary(facts).c_str(), stdout);
    return outcome;
}

}  // namespace talvane
