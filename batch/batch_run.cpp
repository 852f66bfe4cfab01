// The batch run keeps three rasters: the mask, the centerline (walked in place, put back, then used
// as the fill's flags) and the altitudes; the traced fill adds the console program's other three.
#include "batch_run.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include <unistd.h>

#include "facts.h"
#include "linear_fill.h"
#include "pending_file.h"
#include "progress.h"
#include "propagation.h"
#include "raster_block.h"
#include "report.h"
#include "tracing.h"

namespace talvane {

namespace {

using Clock = std::chrono::steady_clock;

// Lines read or written per request, about a megabyte, so the progress bar moves.
int lines_per_request(int columns, int bytes_per_pixel)
{
    // A line wider than a megabyte would divide to 0, so at least one line is asked for. 1000
    // columns of 4 bytes give 1048576 / 4000 = 262 lines. The column count must be at least 1.
    return std::max(1, (1 << 20) / (columns * bytes_per_pixel));
}

// Only the last extension is replaced: a.b.raw gives a.b.txt, and a name without one gains .txt.
// Rasters whose names differ only in extension therefore share a descriptor.
std::string descriptor_path(const std::string& raster_path)
{
    return std::filesystem::path(raster_path).replace_extension(".txt").string();
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 lines".
std::string counted(long long count, const char* thing)
{
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string size_text(int lines, int columns)
{
    return counted(lines, "line") + " and " + counted(columns, "column");
}

// Prints each warning at once and keeps it for the report. It holds references, so the bar and the
// list must outlive it. The quiet option is not consulted here.
class Warnings {
public:
    Warnings(ProgressBar& progress, std::vector<std::string>& kept) : progress_(progress), kept_(kept) {}
    void operator()(const std::string& warning)
    {
        // The bar is cleared first so that the warning does not mix with it.
        progress_.clear();
        std::fprintf(stderr, "talvane-batch: warning: %s\n", warning.c_str());
        kept_.push_back(warning);
    }

private:
    ProgressBar& progress_;
    std::vector<std::string>& kept_;
};

struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so fclose is not reached after a
    // failed open. The result of fclose is dropped, as these files are only read.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Throws instead of returning null, so callers use the stream without testing it.
InputFile open_input(const std::string& path, const char* mode)
{
    InputFile file(std::fopen(path.c_str(), mode));
    if (!file)
        throw FileError("cannot open '" + path + "': " + std::strerror(errno));
    return file;
}

// An input's size from the descriptor beside it, or --size when it has none.
Descriptor settle_size(const std::string& raster_path, const BatchOptions& o)
{
    const std::string path = descriptor_path(raster_path);
    Descriptor d;
    std::FILE* const file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        // --size counts only when the descriptor cannot be opened, for whatever reason. A
        // descriptor that opens but is malformed is an error even when --size was given.
        if (!o.size)
            throw FileError("cannot open the descriptor '" + path + "' of '" + raster_path + "': " +
                            std::strerror(errno) + "; give the raster's size with --size LINES,COLUMNS");
        d.lines = o.size->lines;
        d.columns = o.size->columns;
        d.pixel_size = o.pixel_size;
        return d;
    }
    const int read = read_descriptor(file, d);
    // errno is saved before fclose, which may change it.
    const int error = errno;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        throw FileError("cannot read '" + path + "': " + std::strerror(error));
    // Only the first two fields are required: a file holding just "120 80" passes with 120 lines
    // and 80 columns, and its pixel size stays 0.
    if (read < 2)
        throw FileError("'" + path + "' is not a descriptor: it must begin with the number of lines and the number of columns");
    if (d.lines < 1 || d.columns < 1)
        throw FileError("'" + path + "' gives " + size_text(d.lines, d.columns) + "; both must be at least 1");
    return d;
}

// equivalent sees through links but needs existing files, and an output often does not exist yet.
// Then the normalized absolute paths decide, so out/../a.raw still matches a.raw.
bool same_file(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    return fs::absolute(a, error).lexically_normal() == fs::absolute(b, error).lexically_normal();
}

// No output may replace an input or another output.
void check_paths(const BatchOptions& o, const std::vector<std::string>& outputs)
{
    // The descriptors count as inputs too, since the sizes are read from them after the outputs
    // are created.
    const std::string inputs[] = {o.mask_path, descriptor_path(o.mask_path), o.centerline_path,
                                  descriptor_path(o.centerline_path)};
    // For such a name descriptor_path returns the output path itself, so raster and descriptor
    // would claim one file.
    if (std::filesystem::path(o.output_path).extension() == ".txt")
        throw UsageError("--output: '" + o.output_path + "' ends in .txt, the name its descriptor takes");
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        for (const std::string& input : inputs)
            if (same_file(outputs[k], input))
                throw UsageError("the output '" + outputs[k] + "' would replace the input '" + input + "'");
        // Starting at k + 1 compares each pair of outputs once and never an output with itself.
        for (std::size_t l = k + 1; l < outputs.size(); ++l)
            if (same_file(outputs[k], outputs[l]))
                throw UsageError("two outputs are the same file: '" + outputs[k] + "'");
    }
}

void check_inside(const char* option, PixelPosition p, int lines, int columns)
{
    if (p.line < 0 || p.line >= lines || p.column < 0 || p.column >= columns)
        throw FileError(std::string(option) + ": " + std::to_string(p.line) + "," + std::to_string(p.column) +
                        " lies outside the raster of " + size_text(lines, columns));
}

// One byte per pixel at the mask's size, mapped in place when the file holds them all; otherwise
// read as talvane3 reads it, what the file lacks staying 0.
RasterBlock<unsigned char> load_raster(const std::string& path, int lines, int columns, ProgressBar& progress,
                                       Warnings& warn)
{
    InputFile file = open_input(path, "rb");
    const std::size_t wanted = RasterBlock<unsigned char>::bytes_for(lines, columns);
    // When the file cannot be mapped, control falls through to the reading loop below. A mapped
    // raster returns here without moving the bar.
    if (auto mapped = MappedBlock::file_copy(::fileno(file.get()), wanted))
        return {lines, columns, std::move(*mapped)};

    RasterBlock<unsigned char> raster(lines, columns);
    const Grid<unsigned char> grid = raster.grid();
    const int chunk = lines_per_request(columns, 1);
    long long loaded = 0;
    // With 1000 columns a request takes 1048 lines, so 2500 lines are read as 1048, 1048 and 404.
    for (int i = 0; i < lines; i += chunk) {
        const int count = std::min(chunk, lines - i);
        // Offsetting the row pointers gives load_lines a window on the raster, so the bytes land
        // in place without a copy.
        const long long got = load_lines(file.get(), {grid.rows + i, count, columns});
        loaded += got;
        progress.advance(static_cast<double>(i + count) / lines);
        // A short request means the end of the file or a read error; ferror after the loop tells
        // them apart.
        if (got < static_cast<long long>(count) * columns)
            break;
    }
    if (std::ferror(file.get()) != 0)
        throw FileError("cannot read '" + path + "': " + std::strerror(errno));
    if (loaded < static_cast<long long>(wanted))
        warn("'" + path + "' holds " + std::to_string(loaded) + " bytes, fewer than the " + std::to_string(wanted) +
             " pixels of " + size_text(lines, columns) + ": the missing pixels are read as 0");
    return raster;
}

// Where the result is little-endian like the file, the altitudes are the result file itself,
// mapped into memory, and nothing is left to write at the end.
RasterBlock<int> result_raster(PendingFile& result, int lines, int columns, bool& written_in_place)
{
    // Sized for the whole raster, because the mapping has to cover every altitude that the walk
    // and the fill will store.
    const std::size_t bytes = RasterBlock<int>::bytes_for(lines, columns);
    if constexpr (std::endian::native == std::endian::little) {
        // If the mapping fails, the raster is held in ordinary memory, and the flag tells
        // run_batch to write it out after the fill.
        if (auto mapped = MappedBlock::file_itself(::fileno(result.stream()), bytes, result.path())) {
            written_in_place = true;
            return {lines, columns, std::move(*mapped)};
        }
    }
    written_in_place = false;
    return {lines, columns};
}

// Turns each reason the walk cannot start into an error in the user's terms. It must run before
// trace_centerline, which requires TraceLimit::ok.
void check_limits(Grid<const unsigned char> centerline, int centerline_pixels, const BatchOptions& o)
{
    switch (check_trace_limits(centerline, centerline_pixels, o.start.line, o.start.column)) {
    case TraceLimit::ok:
        return;
    case TraceLimit::raster_too_small:
        throw FileError("the raster of " + size_text(centerline.lines, centerline.columns) +
                        " is too small for the walk: it needs at least 2 lines and 2 columns");
    case TraceLimit::too_few_centerline_pixels:
        throw FileError("'" + o.centerline_path + "' holds " +
                        counted(centerline_pixels, "centerline pixel") +
                        " (value 1); the walk needs at least 2");
    case TraceLimit::start_outside:
        // Uses the same bounds test and wording that run_batch applies before loading the rasters.
        check_inside("--start", o.start, centerline.lines, centerline.columns);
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
    // The bar shows what earlier passes filled: with 250 of 1000 river pixels done, a new pass
    // starts at 0.25. The divisor is why river_pixels must be at least 1.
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
    // Counted in 64 bits, apart from the int handed to mean_stored; fill_river reads it once the
    // fill ends.
    std::int64_t filled = 0;

private:
    ProgressBar& progress_;
    std::int64_t river_pixels_;
};

// Only the value 1 counts as river; any other mask value is left out.
std::int64_t river_pixel_count(const RasterBlock<unsigned char>& mask)
{
    return std::count(mask.cells(), mask.cells() + mask.cell_count(), static_cast<unsigned char>(1));
}

// The walk's path, kept for the report: the points reached are the only pixels off the river
// that can hold a value.
struct Walk {
    // Element 0 is spare because the path is indexed from 1: 5 centerline pixels need vectors of
    // 6.
    std::vector<int> lines, columns;
    std::vector<double> altitudes_m;
    // The pointers stay valid only while the vectors are neither resized nor destroyed.
    Path path() { return {lines.data(), columns.data(), altitudes_m.data(), static_cast<int>(lines.size())}; }
};

// Walks and values the centerline, then puts it back as loaded for the fill.
Walk walk_centerline(RasterBlock<unsigned char>& centerline, RasterBlock<int>& altitude, const BatchOptions& o,
                     RunFacts& facts, Warnings& warn)
{
    // Counting and checking come first, because the walk writes into both rasters and takes its
    // length from this count.
    facts.centerline_pixels = count_centerline_pixels(centerline.view());
    check_limits(centerline.view(), facts.centerline_pixels, o);
    // Read before the walk overwrites it with the mark 255. Other path pixels held 1, but the
    // start may hold another value, which unmark_path needs to restore it.
    const unsigned char start_value = centerline.grid()(o.start.line, o.start.column);
    if (start_value != 1)
        warn("the start point " + std::to_string(o.start.line) + "," + std::to_string(o.start.column) +
             " is not a centerline pixel (it holds " + std::to_string(start_value) +
             "): the walk starts there all the same");
    // Widened before adding 1, so the sum cannot overflow an int.
    const auto path_size = static_cast<std::size_t>(facts.centerline_pixels) + 1;
    Walk walk{std::vector<int>(path_size), std::vector<int>(path_size), std::vector<double>(path_size)};
    // The empty grids tell the walk to skip the backup and the second altitude raster, which saves
    // that memory.
    const TraceOutcome outcome =
        trace_centerline(centerline.grid(), {}, altitude.grid(), {},
                         {o.start.line, o.start.column, o.start_altitude_m, o.end_altitude_m}, walk.path());
    facts.path_length = outcome.points_reached;
    // A dead end does not stop the run: the altitudes reached are kept and the fill works from
    // them.
    if (outcome.dead_end) {
        facts.dead_end = PixelPosition{outcome.stop_line, outcome.stop_column};
        warn("the walk met a dead end at line " + std::to_string(outcome.stop_line) + ", column " +
             std::to_string(outcome.stop_column) + " after " + std::to_string(outcome.points_reached) + " of " +
             std::to_string(outcome.centerline_pixels) + " centerline pixels; the rest of the centerline has no altitude");
    }
    // The marks must go before centerline_shape and the fill read the raster, since both take it
    // as loaded.
    unmark_path(centerline.grid(), walk.path(), outcome.points_reached, start_value);
    facts.shape = centerline_shape(centerline.view());
    return walk;
}

// The linear fill, or with a trace file the pass-by-pass one, which needs the console program's
// three working rasters besides.
void fill_river(const RasterBlock<unsigned char>& mask, RasterBlock<unsigned char>& centerline,
                RasterBlock<int>& altitude, std::FILE* trace_file, ProgressBar& progress, RunFacts& facts)
{
    // A mask without river pixels would otherwise make the progress fraction divide by 0.
    const auto river_pixels = std::max<std::int64_t>(1, river_pixel_count(mask));
    if (trace_file != nullptr) {
        // These three rasters add 1 + 1 + 4 = 6 bytes per pixel, so they are allocated only for a
        // traced run. Here the centerline is passed read-only.
        RasterBlock<unsigned char> known(mask.lines(), mask.columns()), known_prov(mask.lines(), mask.columns());
        RasterBlock<int> altitude_prov(mask.lines(), mask.columns());
        CountedTrace trace(trace_file, progress, river_pixels);
        facts.passes = propagate_means(
            {mask.view(), centerline.view(), known.grid(), known_prov.grid(), altitude.grid(), altitude_prov.grid()},
            trace);
        facts.filled = trace.filled;
        facts.pass_by_pass = true;
        return;
    }
    // The centerline is passed writable because this fill keeps its flags there. Its shape was
    // already recorded in walk_centerline, and nothing reads it as a centerline afterwards.
    const LinearFillOutcome fill = fill_linear(mask.view(), centerline.grid(), altitude.grid(), [&](std::int64_t filled) {
        progress.advance(static_cast<double>(filled) / static_cast<double>(river_pixels));
    });
    facts.passes = fill.passes;
    facts.filled = fill.filled;
}

// A failed write leaves the stream's error flag, which the commit reports.
void write_result(PendingFile& out, Grid<const int> altitude, ProgressBar& progress)
{
    // A pixel takes 4 bytes in the file, so a request covers a quarter of the lines it would for
    // an input raster.
    const int chunk = lines_per_request(altitude.columns, 4);
    for (int i = 0; i < altitude.lines; i += chunk) {
        const int count = std::min(chunk, altitude.lines - i);
        if (!write_lines(out.stream(), {altitude.rows + i, count, altitude.columns}))
            return;
        progress.advance(static_cast<double>(i + count) / altitude.lines);
    }
}

}  // namespace

// Checks the paths, creates the outputs, settles the sizes, then loads, walks, fills and commits.
// Errors leave as exceptions, and no output is committed before the whole computation has
// succeeded.
int run_batch(const BatchOptions& o)
{
    const Clock::time_point started = Clock::now();
    RunFacts facts;
    facts.output_path = o.output_path;
    facts.output_descriptor_path = descriptor_path(o.output_path);
    std::vector<std::string> outputs = {facts.output_path, facts.output_descriptor_path};
    for (const std::string& optional : {o.trace_path, o.report_path})
        if (!optional.empty())
            outputs.push_back(optional);
    // Must come before the outputs are created, or creating one could already touch an input.
    check_paths(o, outputs);

    ProgressBar progress(progress_wanted(o.quiet));
    Warnings warn(progress, facts.warnings);

    // Every output is created before any work, so a directory that cannot be written is found at once.
    PendingFile result(facts.output_path, o.overwrite);
    PendingFile result_descriptor_file(facts.output_descriptor_path, o.overwrite);
    std::optional<PendingFile> trace_file, report_file;
    if (!o.trace_path.empty())
        trace_file.emplace(o.trace_path, o.overwrite);
    if (!o.report_path.empty())
        report_file.emplace(o.report_path, o.overwrite);

    const Descriptor mask_size = settle_size(o.mask_path, o);
    const Descriptor centerline_size = settle_size(o.centerline_path, o);
    const int lines = mask_size.lines;
    const int columns = mask_size.columns;
    facts.lines = lines;
    facts.columns = columns;
    // Only a warning, as the mask's size rules. With 90 columns read as 100, the second line would
    // begin at pixel 10 of the file's second line.
    if (centerline_size.lines != lines || centerline_size.columns != columns)
        warn("the centerline has " + size_text(centerline_size.lines, centerline_size.columns) + ", the mask " +
             size_text(lines, columns) + ": the centerline is read at the mask's size");
    // Multiplied in 64 bits because the int product could overflow: 70000 x 70000 is 4900000000
    // and is refused, while 65535 x 65537 is exactly the limit and passes.
    if (static_cast<std::uint64_t>(lines) * static_cast<std::uint64_t>(columns) > UINT32_MAX)
        throw FileError("a raster of " + size_text(lines, columns) + " is too large: at most 4294967295 pixels");
    write_descriptor(result_descriptor_file.stream(), result_descriptor(lines, columns, mask_size.pixel_size));
    // Checked before loading, so a mistyped position is refused without reading the rasters.
    check_inside("--start", o.start, lines, columns);
    // The end position is only checked; the walk receives the start and the two altitudes.
    if (o.end)
        check_inside("--end", *o.end, lines, columns);

    try {
        progress.stage("reading");
        const RasterBlock<unsigned char> mask = load_raster(o.mask_path, lines, columns, progress, warn);
        RasterBlock<unsigned char> centerline = load_raster(o.centerline_path, lines, columns, progress, warn);

        progress.stage("walking");
        bool written_in_place = false;
        // Created before the walk, which sets every pixel to its altitude or to -99999.
        RasterBlock<int> altitude = result_raster(result, lines, columns, written_in_place);
        Walk walk = walk_centerline(centerline, altitude, o, facts, warn);

        progress.stage("filling");
        fill_river(mask, centerline, altitude, trace_file ? trace_file->stream() : nullptr, progress, facts);
        // Taken after the fill so that it covers the final altitudes; the path lets it find values
        // lying off the river.
        facts.result = result_facts(mask.view(), altitude.view(), walk.path(), facts.path_length);

        if (!written_in_place) {
            progress.stage("writing");
            write_result(result, altitude.view(), progress);
        }
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("not enough memory for rasters of " + size_text(lines, columns));
    }
    // The rasters went out of scope with the try block, so a mapping of the result file is gone
    // before the commit.
    result.commit();
    result_descriptor_file.commit();
    if (trace_file)
        trace_file->commit();
    progress.clear();

    // Measured after the other commits, so it includes them but not the writing of the report that
    // carries it.
    facts.wall_time_s = std::chrono::duration<double>(Clock::now() - started).count();
    if (report_file) {
        const std::string json = report_json(facts).dump(2) + "\n";
        std::fwrite(json.data(), 1, json.size(), report_file->stream());
        report_file->commit();
    }
    if (!o.quiet)
        std::fputs(summary(facts).c_str(), stdout);
    return 0;
}

}  // namespace talvane
