// A batch run as the list of its stages, then the commit of every output and the report.
#include "run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>

#include "errors.h"
#include "memory_limits.h"
#include "network_stage.h"
#include "raster_io.h"
#include "stages.h"

namespace talvane {

namespace {

std::vector<PixelPosition> points_reached(const OwnedPath& path, int path_length)
{
    std::vector<PixelPosition> points;
    points.reserve(static_cast<std::size_t>(path_length));
    for (std::size_t k = 1; k <= static_cast<std::size_t>(path_length); ++k)
        points.push_back({path.lines[k], path.columns[k]});
    return points;
}

EndFacts end_facts(PixelPosition pixel, const RunInputs& inputs)
{
    return {pixel, inputs.grid ? pixel_centre(*inputs.grid, pixel.line, pixel.column) : std::nullopt};
}

// What a run reads and writes: its settled inputs, the two rasters it reads and every sink it
// writes. trace: the pass-by-pass fill's, or none for the linear fill; profile and chainage: the
// network walk's, or none.
struct RunStreams {
    const RunInputs& inputs;
    LineSource& mask;
    LineSource& centerline;
    LineSink<std::int32_t>& result;
    Quicklook* quicklook = nullptr;
    std::FILE* trace = nullptr;
    std::FILE* profile = nullptr;
    LineSink<double>* chainage = nullptr;
};

// The linear run: the river held in proportion to its size, its result streamed.
struct LinearRun {
    const RunStreams& io;
    RunContext& run;

    WalkedRiver read_and_walk() const
    {
        return walk_centerline(read_river(io.mask, io.centerline, io.inputs, run), io.inputs, run);
    }
    void fill_and_write(WalkedRiver walked, ResultSinks& sink, RunFacts& facts) const
    {
        const FilledRiver river =
            talvane::fill_and_write(std::move(walked), io.inputs.fill_edges, io.inputs.threads, sink, run);
        facts.fill = river.fill;
        facts.result = river.result;
        if (io.profile != nullptr)
            write_profile(io.profile, river.walked.centerline_pixels, *river.walked.network, io.inputs);
        if (io.chainage != nullptr)
            write_chainage(river, *io.chainage, run);
    }
};

// The traced run: whole rasters, the pass-by-pass fill and its trace.
struct TracedRun {
    const RunStreams& io;
    RunContext& run;

    WalkedRasters read_and_walk() const
    {
        return walk_rasters(read_rasters(io.mask, io.centerline, io.inputs, run), io.inputs, run);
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
    if (io.trace != nullptr)
        run_steps(TracedRun{io, run}, outcome);
    else
        run_steps(LinearRun{io, run}, outcome);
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

}  // namespace

RunOutcome run_batch(const BatchOptions& o, const CallerRasters* caller)
{
    const auto started = std::chrono::steady_clock::now();
    check_outputs(o, caller == nullptr);  // before the inputs are read
    RunContext run(o.quiet, caller == nullptr);
    const RunInputs inputs = caller != nullptr ? settle_known_size(o, caller->mask.lines(), caller->mask.columns(), caller->grid)
                                               : settle_inputs(o, run);
    tell_of_pixel_side(o, inputs, run);
    PendingOutputs outputs = create_outputs(o, inputs, caller == nullptr);
    RunOutcome outcome;
    RunFacts& facts = outcome.facts;
    facts.lines = inputs.lines;
    facts.columns = inputs.columns;
    facts.start = end_facts({inputs.ends.start_line, inputs.ends.start_column}, inputs);
    if (inputs.end)
        facts.end = end_facts(*inputs.end, inputs);
    std::FILE* const trace = outputs.trace ? outputs.trace->stream() : nullptr;
    std::FILE* const profile = outputs.profile ? outputs.profile->stream() : nullptr;
    try {
        const std::unique_ptr<Quicklook> quicklook = create_quicklook(o, inputs, outputs);
        const std::unique_ptr<LineSink<double>> chainage = create_chainage_sink(o, inputs, outputs, run);
        if (caller != nullptr) {
            run_stages({inputs, caller->mask, caller->centerline, caller->result, quicklook.get(), trace, profile,
                        chainage.get()},
                       run, outcome);
        } else {
            facts.output_path = outputs.result->path();
            facts.output_type = is_raw_name(o.output_path) || gis_value_type(o) == ValueType::int32 ? "Int32" : "Float32";
            if (outputs.result_descriptor)
                facts.output_descriptor_path = outputs.result_descriptor->path();
            InputFiles files = open_inputs(inputs, run);
            check_index_fits(inputs.lines, inputs.columns,
                             std::max(files.mask.held_share(), files.centerline.held_share()), memory_limits());
            tell_of_nodata_one(files, inputs, run);
            const std::unique_ptr<LineSink<std::int32_t>> result = create_result_sink(o, inputs, outputs, run);
            run_stages({inputs, files.mask, files.centerline, *result, quicklook.get(), trace, profile, chainage.get()},
                       run, outcome);
        }
        if (quicklook) {
            const std::string& path = outputs.quicklook->path();
            facts.quicklook = QuicklookFacts{path, quicklook->bar(), quicklook->has_world_file() ? world_file_path(path) : ""};
            if (quicklook->bar() && !quicklook->labelled())
                run.warn("this build of talvane draws no text: the colour bar of the quicklook '" + path +
                         "' is not labelled (its altitudes are in the report and the summary)");
        }
    } catch (const std::bad_alloc&) {
        throw MemoryError("not enough memory for rasters of " + size_text(inputs.lines, inputs.columns));
    }
    run.progress.finish();

    facts.warnings = run.warnings;
    facts.wall_time_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (outputs.report) {
        const std::string json = report_json(facts).dump(2) + "\n";
        std::fwrite(json.data(), 1, json.size(), outputs.report->stream());
    }
    commit_outputs(outputs);
    if (!o.quiet)
        std::fputs(summary(facts).c_str(), stdout);
    return outcome;
}

}  // namespace talvane
