// The stages of one batch run, each taking the result of the stage before:
// outputs created -> inputs settled -> river read -> centerline walked -> river filled -> result
// written; with a trace, the same on whole rasters. run_batch composes them; the rasters are read
// from any line sources and the result written to any line sink, the files' or a caller's.
#ifndef TALVANE_BATCH_STAGES_H
#define TALVANE_BATCH_STAGES_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "facts.h"
#include "input_raster.h"
#include "inputs.h"
#include "network_walk.h"
#include "pending_file.h"
#include "quicklook.h"
#include "compact_river.h"
#include "fill_while_writing.h"
#include "line_stream.h"
#include "raster_block.h"
#include "run_context.h"
#include "run_options.h"
#include "walk.h"

namespace talvane {

// Every output of a run under a temporary name, created before any work so that a directory that
// cannot be written is found at once; nothing takes its final name before the commit.
struct PendingOutputs {
    std::optional<PendingFile> result;             // none when the result goes to a caller's sink
    std::optional<PendingFile> result_staging;     // what a result GDAL writes by copying is copied from
    std::optional<PendingFile> result_descriptor;  // beside a raw result
    std::optional<PendingFile> quicklook;
    std::optional<PendingFile> trace;
    std::optional<PendingFile> report;
    std::optional<PendingFile> profile;
    std::optional<PendingFile> chainage;  // with staging and descriptor as for the result
    std::optional<PendingFile> chainage_staging;
    std::optional<PendingFile> chainage_descriptor;
    std::optional<PendingFile> rem;  // GIS rasters only, each with its staging file
    std::optional<PendingFile> rem_staging;
    std::optional<PendingFile> depth;
    std::optional<PendingFile> depth_staging;
    std::optional<PendingFile> centerline_out;
    std::optional<PendingFile> centerline_out_staging;
    std::optional<PendingFile> rem_picture;
};
// Throws InputError when an output as the options name it would replace an input or another
// output, FileError when one names a directory or a device, or exists and overwrite is not
// asked: what can be told before the inputs are read.
void check_outputs(const BatchOptions& options, bool result_file = true);

// The mask's grid, or one of its size alone: the result's, and the one a DEM is brought onto.
Georeference result_grid(const RunInputs& inputs);
// Every output file, the files a GIS raster is written with on the inputs' grid among them; after
// check_outputs. Throws InputError when a file beside a GIS raster would replace an input or
// another output, or when no GDAL driver can write a GIS raster as named, FileError when a file
// beside one exists and overwrite is not asked, or when an output cannot be created. A format that
// does not keep the coordinate system is a warning. result_file: false when the result goes
// elsewhere than options.output_path.
PendingOutputs create_outputs(const BatchOptions& options, const RunInputs& inputs, RunContext& run,
                              bool result_file = true);
// Every output takes its final name, or none does. Throws FileError.
void commit_outputs(PendingOutputs& outputs);

// The linear run: the river held in proportion to its size, read once, the result streamed.

// The input files at the mask's size. Throws FileError naming a file that cannot be opened or
// holds fewer pixels than that; reading one that shrinks is a FileError naming it too.
struct InputFiles {
    InputRaster mask;
    std::unique_ptr<InputRaster> centerline;  // none when the centerline is drawn from the mask
};
InputFiles open_inputs(const RunInputs& inputs, RunContext& run);
// Warns of an input whose band's nodata counts, as the values the user listed name it, or is the one
// value that counts, so that nothing can.
void tell_of_nodata_hiding_values(const InputFiles& files, const RunInputs& inputs, RunContext& run);

// Both inputs read once, strip by strip. Precondition: the sources are of the inputs' size.
CompactRiver read_river(LineSource& mask, LineSource& centerline, const RunInputs& inputs, RunContext& run);

// What writes the result file, made before the work so that a format that cannot be written is
// refused at once: a raw result with its descriptor written and its disk space reserved (a full
// disk is an error then, not in the middle of the writing), or a GIS raster through GDAL on the
// mask's grid. Throws FileError or InputError naming the result.
std::unique_ptr<LineSink<std::int32_t>> create_result_sink(const BatchOptions& options, const RunInputs& inputs,
                                                           PendingOutputs& outputs, RunContext& run);
// The chainage's, the same way, taking distances in pixel sizes along the channel (NaN where there
// is none): hundredths of a pixel size in a raw raster, map units in a GIS raster (centimetres of
// them in Int32); none when it is not asked for.
std::unique_ptr<LineSink<double>> create_chainage_sink(const BatchOptions& options, const RunInputs& inputs,
                                                       PendingOutputs& outputs, RunContext& run);
// The relative elevation's, the depth's (Float32 metres, NaN for no value) and the drawn
// centerline's (Int32, 1 = centerline), each when it is asked for.
std::unique_ptr<LineSink<float>> create_metres_sink(const BatchOptions& options, const RunInputs& inputs,
                                                    const std::string& path, std::optional<PendingFile>& file,
                                                    std::optional<PendingFile>& staging);
std::unique_ptr<LineSink<std::int32_t>> create_centerline_sink(const BatchOptions& options, const RunInputs& inputs,
                                                               PendingOutputs& outputs);
// The quicklook, when one is asked for, with all the memory it takes: throws MemoryError naming
// it and its size, before the work, when there is not enough.
std::unique_ptr<Quicklook> create_quicklook(const BatchOptions& options, const RunInputs& inputs,
                                            PendingOutputs& outputs);

// The result and its quicklook, written together strip by strip; the walked path and the river
// pixels left without a value are marked on the quicklook.
class ResultSinks : public LineSink<std::int32_t> {
public:
    ResultSinks(LineSink<std::int32_t>& result, Quicklook* quicklook, const std::vector<PixelPosition>& path);
    // What marks the river pixels without a value, before finish(); none without a quicklook.
    std::function<void(int line, int column)> unvalued_river() const;
    int lines() const override { return result_.lines(); }
    int columns() const override { return result_.columns(); }
    int preferred_strip_lines() const override { return result_.preferred_strip_lines(); }
    void write(int first_line, int line_count, const std::int32_t* values) override;
    void finish() override;
    bool writes_in_any_order() const override { return result_.writes_in_any_order(); }
    PixelRunWriter<std::int32_t>* pixel_runs() override { return quicklook_ == nullptr ? result_.pixel_runs() : nullptr; }
    // The result's blocks where it leaves them out; otherwise, with a quicklook, narrow ones, so that
    // the quicklook looks at the held columns alone while the result takes every strip whole.
    int sparse_block_columns() const override;
    int part_strip_lines() const override { return result_.part_strip_lines(); }
    void write_sparse(int first_line, int line_count, const std::int32_t* values,
                      const std::vector<ColumnRun>& held) override;
    // Each alone, for writers of their own beside the fill; finish() finishes both still.
    LineSink<std::int32_t>& result() { return result_; }
    Quicklook* quicklook() { return quicklook_; }

private:
    LineSink<std::int32_t>& result_;
    Quicklook* quicklook_;
};

struct WalkedRiver {
    CompactRiver river;
    OwnedPath path;  // the points reached; with the network walk, its valued pixels, the route first
    WalkFacts facts;
    // With the network walk: the centerline's pixels in raster order and what the walk gave each.
    std::vector<LineColumn> centerline_pixels;
    std::optional<NetworkWalk> network;
    HeldValues chainage;  // per held pixel, with --chainage: the distance along the channel
};
// Walks and values the centerline, by the chain walk or by the network walk. Throws InputError
// when the walk cannot start, or the network cannot be walked.
WalkedRiver walk_centerline(CompactRiver river, const RunInputs& inputs, RunContext& run);

struct FilledRiver {
    WalkedRiver walked;
    FillFacts fill;
    ResultFacts result;
};
// Fills the river and streams its altitudes into the result, telling what it wrote, and the distance
// along the channel in pixel sizes into each chainage where the river holds an altitude, NaN
// elsewhere; finishes the sinks. With threads above 1 and a result that takes its strips in any
// order, each strip is written on a thread of its own as soon as the fill can no longer change it,
// the chainages' too where they take theirs in any order; otherwise after the fill.
// drafts_ahead: the result's strips drafted while the river was read, or none; stopped, and the
// draft under way waited for, by the result's writer beside the fill, else before the fill.
// Precondition: with chainages, the walk carried the distances.
FilledRiver fill_and_write(WalkedRiver walked, bool fill_edges, int threads, ResultSinks& result,
                           const std::vector<LineSink<double>*>& chainages, RunContext& run,
                           DraftsAhead* drafts_ahead = nullptr);

// The result's strips drafted from the top, all blank, while the river is read and walked, where
// the fill will write it beside itself in place (a file with more than one thread; a quicklook
// has a writer of its own): its writer then starts with them done. None elsewhere.
std::unique_ptr<DraftsAhead> draft_result_ahead(LineSink<std::int32_t>& result, int threads);

// The traced run: the pass-by-pass fill and its trace, on whole rasters.

struct LoadedRasters {
    RasterBlock<unsigned char> mask;
    RasterBlock<unsigned char> centerline;
};
// Both rasters whole, read as read_river reads them.
LoadedRasters read_rasters(LineSource& mask, LineSource& centerline, const RunInputs& inputs, RunContext& run);

struct WalkedRasters {
    LoadedRasters rasters;      // the centerline put back as loaded
    RasterBlock<int> altitude;  // the walk's values, no_value elsewhere
    OwnedPath path;  // kept for the facts: the points reached are the only pixels off the river that can hold a value
    WalkFacts facts;
};
// Throws InputError when the walk cannot start.
WalkedRasters walk_rasters(LoadedRasters rasters, const RunInputs& inputs, RunContext& run);

struct TracedRiver {
    WalkedRasters walked;
    FillFacts fill;
};
// The pass-by-pass fill, its trace written to trace.
TracedRiver fill_pass_by_pass(WalkedRasters walked, std::FILE* trace, RunContext& run);

ResultFacts write_rasters(TracedRiver& river, ResultSinks& result, RunContext& run);

}  // namespace talvane

#endif
