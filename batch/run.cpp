// A batch run as the list of its stages, then the commit of every output and the report.
#include "run.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <new>

#include "errors.h"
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

// River pixels the fill could not reach from any valued pixel; the console program's rules leave
// the raster's edges so, and say nothing of them.
void tell_of_unvalued_river(const ResultFacts& result, const RunInputs& inputs, RunContext& run)
{
    if (inputs.console_rules || !result.unvalued_box)
        return;
    const PixelBox& box = *result.unvalued_box;
    run.warn(counted(result.unvalued_river, "river pixel") + " in lines " + std::to_string(box.first_line) + " to " +
             std::to_string(box.last_line) + ", columns " + std::to_string(box.first_column) + " to " +
             std::to_string(box.last_column) + (result.unvalued_river == 1 ? " has" : " have") +
             " no value: no valued pixel reaches " + (result.unvalued_river == 1 ? "it" : "them") +
             " through the river");
}

// From the inputs to the result and its quicklook; trace: the pass-by-pass fill's, or none for the
// linear fill; profile and chainage: the network walk's, or none.
void run_stages(const RunInputs& inputs, LineSource& mask, LineSource& centerline, LineSink<std::int32_t>& result,
                Quicklook* quicklook, std::FILE* trace, std::FILE* profile, LineSink<std::int32_t>* chainage,
                RunContext& run, RunOutcome& outcome)
{
    RunFacts& facts = outcome.facts;
    if (trace != nullptr) {
        TracedRiver river =
            fill_pass_by_pass(walk_rasters(read_rasters(mask, centerline, inputs, run), inputs, run), trace, run);
        facts.walk = river.walked.facts;
        facts.fill = river.fill;
        outcome.path = points_reached(river.walked.path, facts.walk.path_length);
        ResultSinks sinks(result, quicklook, outcome.path);
        facts.result = write_rasters(river, sinks, run);
    } else {
        WalkedRiver walked = walk_centerline(read_river(mask, centerline, inputs, run), inputs, run);
        facts.walk = walked.facts;
        outcome.path = points_reached(walked.path, facts.walk.path_length);
        ResultSinks sinks(result, quicklook, outcome.path);
        const FilledRiver river = fill_and_write(std::move(walked), inputs.fill_edges, inputs.threads, sinks, run);
        facts.fill = river.fill;
        facts.result = river.result;
        tell_of_unvalued_river(facts.result, inputs, run);
        if (profile != nullptr)
            write_profile(profile, river.walked.centerline_pixels, *river.walked.network, inputs.grid);
        if (chainage != nullptr)
            write_chainage(river, *chainage, run);
    }
}

}  // namespace

RunOutcome run_batch(const BatchOptions& o, const CallerRasters* caller)
{
    const auto started = std::chrono::steady_clock::now();
    check_outputs(o, caller == nullptr);  // before the inputs are read
    RunContext run(o.quiet, caller == nullptr, o.strict);
    const RunInputs inputs = caller != nullptr ? settle_known_size(o, caller->mask.lines(), caller->mask.columns(), caller->grid)
                                               : settle_inputs(o, run);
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
        const std::unique_ptr<LineSink<std::int32_t>> chainage = create_chainage_sink(o, inputs, outputs, run);
        if (caller != nullptr) {
            run_stages(inputs, caller->mask, caller->centerline, caller->result, quicklook.get(), trace, profile,
                       chainage.get(), run, outcome);
        } else {
            facts.output_path = outputs.result->path();
            if (outputs.result_descriptor)
                facts.output_descriptor_path = outputs.result_descriptor->path();
            InputFiles files = open_inputs(inputs, run);
            tell_of_nodata_hiding_values(files, inputs, run);
            const std::unique_ptr<LineSink<std::int32_t>> result = create_result_sink(o, inputs, outputs, run);
            run_stages(inputs, files.mask, files.centerline, *result, quicklook.get(), trace, profile, chainage.get(),
                       run, outcome);
        }
        if (quicklook)
            facts.quicklook = QuicklookFacts{outputs.quicklook->path(), quicklook->bar()};
        for (const SnappedPoint& s : facts.walk.snapped)
            if (s.gauge == 0 || s.gauge == 1)
                (s.gauge == 0 ? facts.start : *facts.end) = end_facts({s.to.line, s.to.column}, inputs);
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
