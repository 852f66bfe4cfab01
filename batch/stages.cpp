// The stages of a batch run. It keeps three rasters: the mask, the centerline (walked in place, put
// back, then used as the fill's flags) and the altitudes; the traced fill adds the console
// program's other three.
#include "stages.h"

#include <algorithm>
#include <bit>
#include <string>

#include <unistd.h>

#include "errors.h"
#include "fill.h"
#include "linear_fill.h"
#include "raster_io.h"

namespace talvane {

namespace {

// One byte per pixel at the mask's size, mapped in place when the file holds them all; otherwise
// read as talvane3 reads it, what the file lacks staying 0.
RasterBlock<unsigned char> read_raster(const std::string& path, int lines, int columns, RunContext& run)
{
    RawByteSource source(path, lines, columns);
    const std::size_t wanted = RasterBlock<unsigned char>::bytes_for(lines, columns);
    if (auto mapped = MappedBlock::file_copy(::fileno(source.stream()), wanted))
        return {lines, columns, std::move(*mapped)};

    RasterBlock<unsigned char> raster(lines, columns);
    const int strip = source.preferred_strip_lines();
    std::size_t loaded = 0;
    for (int i = 0; i < lines; i += strip) {
        const int count = std::min(strip, lines - i);
        const std::size_t strip_bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(columns);
        const std::size_t got = source.read_some(raster.grid().rows[i], strip_bytes);
        loaded += got;
        run.progress.advance(static_cast<double>(i + count) / lines);
        if (got < strip_bytes)
            break;
    }
    if (loaded < wanted)
        run.warn("'" + path + "' holds " + std::to_string(loaded) + " bytes, fewer than the " + std::to_string(wanted) +
                 " pixels of " + size_text(lines, columns) + ": the missing pixels are read as 0");
    return raster;
}

// Where the result is little-endian like the file, the altitudes are the result file itself,
// mapped into memory, and nothing is left to write at the end.
RasterBlock<int> result_raster(PendingFile& result, int lines, int columns, bool& in_result_file)
{
    const std::size_t bytes = RasterBlock<int>::bytes_for(lines, columns);
    if constexpr (std::endian::native == std::endian::little) {
        if (auto mapped = MappedBlock::file_itself(::fileno(result.stream()), bytes, result.path())) {
            in_result_file = true;
            return {lines, columns, std::move(*mapped)};
        }
    }
    in_result_file = false;
    return {lines, columns};
}

void check_limits(Grid<const unsigned char> centerline, int centerline_pixels, const std::string& centerline_path)
{
    switch (check_trace_limits(centerline, centerline_pixels)) {
    case TraceLimit::ok:
        return;
    case TraceLimit::raster_too_small:
        throw InputError("the raster of " + size_text(centerline.lines, centerline.columns) +
                         " is too small for the walk: it needs at least 2 lines and 2 columns");
    case TraceLimit::too_few_centerline_pixels:
        throw InputError("'" + centerline_path + "' holds " + counted(centerline_pixels, "centerline pixel") +
                         " (value 1); the walk needs at least 2");
    }
}

// The pass-by-pass fill's own trace, counting what it fills and moving the bar at every pass.
class CountedTrace : public PrintedFillTrace {
public:
    // river_pixels: at least 1.
    CountedTrace(std::FILE* out, ProgressBar& progress, std::int64_t river_pixels)
        : PrintedFillTrace(out, [] {}), progress_(progress), river_pixels_(river_pixels)
    {
    }
    void pass_started(int filled_last_pass) override
    {
        PrintedFillTrace::pass_started(filled_last_pass);
        progress_.advance(static_cast<double>(filled) / static_cast<double>(river_pixels_));
    }
    void mean_stored(int i, int j, double mean_cm, int filled_so_far) override
    {
        PrintedFillTrace::mean_stored(i, j, mean_cm, filled_so_far);
        ++filled;
    }
    std::int64_t filled = 0;

private:
    ProgressBar& progress_;
    std::int64_t river_pixels_;
};

std::int64_t river_pixel_count(const RasterBlock<unsigned char>& mask)
{
    return std::count(mask.cells(), mask.cells() + mask.cell_count(), static_cast<unsigned char>(1));
}

}  // namespace

PendingOutputs create_outputs(const BatchOptions& o)
{
    const std::string result_descriptor_path = descriptor_path(o.output_path);
    std::vector<std::string> paths = {o.output_path, result_descriptor_path};
    for (const std::string& optional : {o.trace_path, o.report_path})
        if (!optional.empty())
            paths.push_back(optional);
    check_output_paths(o, paths);

    PendingOutputs outputs{PendingFile(o.output_path, o.overwrite), PendingFile(result_descriptor_path, o.overwrite),
                           std::nullopt, std::nullopt};
    if (!o.trace_path.empty())
        outputs.trace.emplace(o.trace_path, o.overwrite);
    if (!o.report_path.empty())
        outputs.report.emplace(o.report_path, o.overwrite);
    return outputs;
}

void commit_outputs(PendingOutputs& outputs)
{
    std::vector<PendingFile*> files = {&outputs.result, &outputs.result_descriptor};
    for (std::optional<PendingFile>* optional : {&outputs.trace, &outputs.report})
        if (optional->has_value())
            files.push_back(&**optional);
    commit_together(files);
}

LoadedRasters read_rasters(const RunInputs& inputs, RunContext& run)
{
    run.progress.stage("reading");
    RasterBlock<unsigned char> mask = read_raster(inputs.mask_path, inputs.lines, inputs.columns, run);
    return {std::move(mask), read_raster(inputs.centerline_path, inputs.lines, inputs.columns, run)};
}

WalkedRiver walk_centerline(LoadedRasters rasters, const RunInputs& inputs, PendingFile& result, RunContext& run)
{
    run.progress.stage("walking");
    bool in_result_file = false;
    RasterBlock<int> altitude = result_raster(result, inputs.lines, inputs.columns, in_result_file);
    const Grid<unsigned char> centerline = rasters.centerline.grid();
    const EndPoints& ends = inputs.ends;
    WalkFacts facts;
    facts.centerline_pixels = count_centerline_pixels(centerline);
    check_limits(centerline, facts.centerline_pixels, inputs.centerline_path);
    const unsigned char start_value = centerline(ends.start_line, ends.start_column);
    if (start_value != 1)
        run.warn("the start point " + std::to_string(ends.start_line) + "," + std::to_string(ends.start_column) +
                 " is not a centerline pixel (it holds " + std::to_string(start_value) +
                 "): the walk starts there all the same");
    OwnedPath path(facts.centerline_pixels);
    const TraceOutcome outcome = trace_centerline(centerline, {}, altitude.grid(), {}, ends, path.path());
    facts.path_length = outcome.points_reached;
    if (outcome.dead_end) {
        facts.dead_end = PixelPosition{outcome.stop_line, outcome.stop_column};
        run.warn("the walk met a dead end at line " + std::to_string(outcome.stop_line) + ", column " +
                 std::to_string(outcome.stop_column) + " after " + std::to_string(outcome.points_reached) + " of " +
                 std::to_string(outcome.centerline_pixels) +
                 " centerline pixels; the rest of the centerline has no altitude");
    }
    unmark_path(centerline, path.path(), outcome.points_reached, start_value);
    facts.shape = centerline_shape(centerline);
    return {std::move(rasters), std::move(altitude), in_result_file, std::move(path), facts};
}

FilledRiver fill_river(WalkedRiver walked, std::FILE* trace_file, RunContext& run)
{
    run.progress.stage("filling");
    const RasterBlock<unsigned char>& mask = walked.rasters.mask;
    RasterBlock<int>& altitude = walked.altitude;
    const auto river_pixels = std::max<std::int64_t>(1, river_pixel_count(mask));
    FillFacts fill;
    if (trace_file != nullptr) {
        RasterBlock<unsigned char> known(mask.lines(), mask.columns()), known_prov(mask.lines(), mask.columns());
        RasterBlock<int> altitude_prov(mask.lines(), mask.columns());
        CountedTrace trace(trace_file, run.progress, river_pixels);
        fill.passes = propagate_means({mask.view(), walked.rasters.centerline.view(), known.grid(),
                                       known_prov.grid(), altitude.grid(), altitude_prov.grid()},
                                      trace);
        fill.filled = trace.filled;
        fill.pass_by_pass = true;
    } else {
        const LinearFillOutcome outcome =
            fill_linear(mask.view(), walked.rasters.centerline.grid(), altitude.grid(), [&](std::int64_t filled) {
                run.progress.advance(static_cast<double>(filled) / static_cast<double>(river_pixels));
            });
        fill.passes = outcome.passes;
        fill.filled = outcome.filled;
    }
    const ResultFacts result = result_facts(mask.view(), altitude.view(), walked.path.path(), walked.facts.path_length);
    return {std::move(walked), fill, result};
}

void write_result(FilledRiver& river, PendingFile& result, RunContext& run)
{
    if (river.walked.altitude_is_result_file)
        return;
    run.progress.stage("writing");
    const Grid<const int> altitude = river.walked.altitude.view();
    RawResultSink sink(result.stream(), result.path(), altitude.lines, altitude.columns);
    const int strip = sink.preferred_strip_lines();
    for (int i = 0; i < altitude.lines; i += strip) {
        const int count = std::min(strip, altitude.lines - i);
        sink.write(i, count, altitude.rows[i]);
        run.progress.advance(static_cast<double>(i + count) / altitude.lines);
    }
    sink.finish();
}

}  // namespace talvane
