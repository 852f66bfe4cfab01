// The stages of one batch run, each taking the result of the stage before:
// outputs created -> inputs settled -> rasters read -> centerline walked -> river filled -> result
// written. run_batch composes them; a caller may put another stage in the place of one.
#ifndef TALVANE_BATCH_STAGES_H
#define TALVANE_BATCH_STAGES_H

#include <cstdio>
#include <optional>

#include "facts.h"
#include "inputs.h"
#include "pending_file.h"
#include "raster_block.h"
#include "run_context.h"
#include "run_options.h"
#include "walk.h"

namespace talvane {

// Every output of a run under a temporary name, created before any work so that a directory that
// cannot be written is found at once; nothing takes its final name before the commit.
struct PendingOutputs {
    PendingFile result;
    PendingFile result_descriptor;
    std::optional<PendingFile> trace;
    std::optional<PendingFile> report;
};
// Throws UsageError when an output would replace an input or another output, FileError when one
// exists and overwrite is not asked, or cannot be created.
PendingOutputs create_outputs(const BatchOptions& options);
// Every output takes its final name, or none does. Throws FileError.
void commit_outputs(PendingOutputs& outputs);

struct LoadedRasters {
    RasterBlock<unsigned char> mask;
    RasterBlock<unsigned char> centerline;
};
// Both rasters at the mask's size: mapped in place when the file holds every pixel, else read,
// what the file lacks staying 0 (a warning).
LoadedRasters read_rasters(const RunInputs& inputs, RunContext& run);

struct WalkedRiver {
    LoadedRasters rasters;    // the centerline put back as loaded
    RasterBlock<int> altitude;  // the walk's values, no_value elsewhere
    bool altitude_is_result_file = false;  // the altitudes are the result file itself, mapped
    OwnedPath path;  // kept for the report: the points reached are the only pixels off the river that can hold a value
    WalkFacts facts;
};
// Walks and values the centerline into the result's raster. Throws InputError when the walk
// cannot start.
WalkedRiver walk_centerline(LoadedRasters rasters, const RunInputs& inputs, PendingFile& result, RunContext& run);

struct FilledRiver {
    WalkedRiver walked;
    FillFacts fill;
    ResultFacts result;
};
// The linear fill, or with a trace stream the pass-by-pass one and its trace.
FilledRiver fill_river(WalkedRiver walked, std::FILE* trace, RunContext& run);

// Writes the altitudes into the result file, unless they are that file already.
void write_result(FilledRiver& river, PendingFile& result, RunContext& run);

}  // namespace talvane

#endif
