// A batch run as the list of its stages, then the commit of every output and the report.
#include "run.h"

#include <chrono>
#include <cstdio>
#include <new>

#include "descriptor.h"
#include "errors.h"
#include "report.h"
#include "stages.h"

namespace talvane {

int run_batch(const BatchOptions& o)
{
    const auto started = std::chrono::steady_clock::now();
    PendingOutputs outputs = create_outputs(o);
    RunContext run(o.quiet);
    const RunInputs inputs = settle_inputs(o, run);
    write_descriptor(outputs.result_descriptor.stream(),
                     result_descriptor(inputs.lines, inputs.columns, inputs.pixel_size));

    RunFacts facts;
    facts.output_path = outputs.result.path();
    facts.output_descriptor_path = outputs.result_descriptor.path();
    facts.lines = inputs.lines;
    facts.columns = inputs.columns;
    try {
        if (outputs.trace) {
            LoadedRasters rasters = read_rasters(inputs, run);
            reserve_result(outputs.result, inputs);
            TracedRiver river =
                fill_pass_by_pass(walk_rasters(std::move(rasters), inputs, run), outputs.trace->stream(), run);
            facts.result = write_rasters(river, outputs.result, run);
            facts.walk = river.walked.facts;
            facts.fill = river.fill;
        } else {
            CompactRiver compact = read_river(inputs, run);
            reserve_result(outputs.result, inputs);
            const FilledRiver river = fill_river(walk_centerline(std::move(compact), inputs, run), run);
            facts.result = write_result(river, outputs.result, run);
            facts.walk = river.walked.facts;
            facts.fill = river.fill;
        }
    } catch (const std::bad_alloc&) {
        throw MemoryError("not enough memory for rasters of " + size_text(inputs.lines, inputs.columns));
    }
    run.progress.clear();

    facts.warnings = run.warnings;
    facts.wall_time_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (outputs.report) {
        const std::string json = report_json(facts).dump(2) + "\n";
        std::fwrite(json.data(), 1, json.size(), outputs.report->stream());
    }
    commit_outputs(outputs);
    if (!o.quiet)
        std::fputs(summary(facts).c_str(), stdout);
    return 0;
}

}  // namespace talvane
