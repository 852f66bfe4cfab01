// The run keeps the batch run's three rasters: the mask, read in place; the centerline, walked,
// put back, then used as the fill's flags; and the altitudes, which become the result itself.
#include "array_run.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <string>

#include "altitude_steps.h"
#include "facts.h"
#include "inputs.h"
#include "linear_fill.h"
#include "walk.h"

namespace talvane {

namespace {

// Checks the size and end points of one run, walks the centerline, then fills the river and
// gathers the facts, all on the caller's own blocks of cells. Row tables and Grid views give
// two-index access to those blocks without a copy. The order is fixed: size and point checks come
// before the walk, the walk's marks leave the centerline before its shape is read and the fill
// uses it, and the result's facts are taken after the fill. What cannot be walked leaves as
// ArgumentError, while an odd start point or a dead end becomes a warning in the facts.
std::string position_text(PixelPosition p)
{
    return std::to_string(p.line) + "," + std::to_string(p.column);
}

void check_inside(const char* argument, PixelPosition p, int lines, int columns)
{
    // Lines and columns count from 0: on a raster of 2 lines and 4 columns, 1,3 is the last point
    // accepted and 2,0 is refused.
    if (p.line < 0 || p.line >= lines || p.column < 0 || p.column >= columns)
        throw ArgumentError(std::string(argument) + ": " + position_text(p) + " lies outside the raster of " +
                            size_text(lines, columns));
}

// Row tables over blocks whose rows lie one after the other.
template <class T>
std::vector<T*> rows_of(T* cells, int lines, int columns)
{
    // The table owns no cells, so the block must outlive it, and the table must outlive a Grid
    // built on its data.
    std::vector<T*> rows(static_cast<std::size_t>(lines));
    // The offset is computed in size_t: on 50000 lines of 50000 columns the last row begins at
    // cell 2499950000, beyond an int.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = cells + i * static_cast<std::size_t>(columns);
    return rows;
}

}  // namespace

ArrayOutcome run_arrays(const unsigned char* mask_cells, unsigned char* centerline_cells, int* altitude_cells,
                        int lines, int columns, const ArrayEnds& ends)
{
    const auto started = std::chrono::steady_clock::now();
    // Both sides are widened before the product: 65536 by 65536 gives 4294967296, one pixel over
    // the limit, where an int product would overflow.
    if (static_cast<unsigned long long>(lines) * static_cast<unsigned long long>(columns) > UINT32_MAX)
        throw ArgumentError("a raster of " + size_text(lines, columns) + " is too large: at most 4294967295 pixels");
    check_inside("--start", ends.start, lines, columns);
    if (ends.end)
        check_inside("--end", *ends.end, lines, columns);

    const std::vector<const unsigned char*> mask_rows = rows_of(mask_cells, lines, columns);
    const std::vector<unsigned char*> centerline_rows = rows_of(centerline_cells, lines, columns);
    const std::vector<int*> altitude_rows = rows_of(altitude_cells, lines, columns);
    const Grid<const unsigned char> mask{mask_rows.data(), lines, columns};
    const Grid<unsigned char> centerline{centerline_rows.data(), lines, columns};
    const Grid<int> altitude{altitude_rows.data(), lines, columns};

    ArrayOutcome outcome;
    RunFacts& facts = outcome.facts;
    facts.lines = lines;
    facts.columns = columns;
    WalkFacts& walked = facts.walk;
    walked.centerline_pixels = count_centerline_pixels(centerline);
    switch (check_trace_limits(centerline, walked.centerline_pixels)) {
    case TraceLimit::ok:
        break;
    case TraceLimit::raster_too_small:
        throw ArgumentError("the raster of " + size_text(lines, columns) +
                            " is too small for the walk: it needs at least 2 lines and 2 columns");
    case TraceLimit::too_few_centerline_pixels:
        throw ArgumentError("centerline: the array holds " + counted(walked.centerline_pixels, "centerline pixel") +
                            " (value 1); the walk needs at least 2");
    }

    // Kept before the walk marks the raster, because unmark_path needs the start pixel's own value
    // to put it back; it may be something other than 1.
    const unsigned char start_value = centerline(ends.start.line, ends.start.column);
    if (start_value != 1)
        facts.warnings.push_back("the start point " + position_text(ends.start) +
                                 " is not a centerline pixel (it holds " + std::to_string(start_value) +
                                 "): the walk starts there all the same");
    // The walk's vectors are indexed from 1.
    const auto path_size = static_cast<std::size_t>(walked.centerline_pixels) + 1;
    // With 4 centerline pixels each vector holds 5 entries: 0 stays unused and 1 to 4 take the
    // path.
    std::vector<int> path_lines(path_size), path_columns(path_size);
    std::vector<double> path_altitudes(path_size);
    const Path path{path_lines.data(), path_columns.data(), path_altitudes.data(), static_cast<int>(path_size)};
    const TraceOutcome walk =
        trace_centerline(centerline, {}, altitude, {},
                         {ends.start.line, ends.start.column, ends.start_altitude_m, ends.end_altitude_m}, path);
    walked.path_length = walk.points_reached;
    if (walk.dead_end) {
        walked.dead_end = PixelPosition{walk.stop_line, walk.stop_column};
        facts.warnings.push_back("the walk met a dead end at line " + std::to_string(walk.stop_line) + ", column " +
                                 std::to_string(walk.stop_column) + " after " + std::to_string(walk.points_reached) +
                                 " of " + std::to_string(walk.centerline_pixels) +
                                 " centerline pixels; the rest of the centerline has no altitude");
    }
    // This must come before the two steps that follow: both the shape and the fill read this same
    // raster and expect the caller's values in it.
    unmark_path(centerline, path, walk.points_reached, start_value);
    walked.shape = centerline_shape(centerline);

    const LinearFillOutcome fill = fill_linear(mask, centerline, altitude);
    facts.fill.passes = fill.passes;
    facts.fill.filled = fill.filled;
    facts.result = result_facts(mask, altitude, path, walk.points_reached);

    outcome.path.reserve(static_cast<std::size_t>(walk.points_reached));
    // The copy starts at 1 like the walk's vectors, so outcome.path[0] is the start point.
    for (int k = 1; k <= walk.points_reached; ++k)
        outcome.path.push_back({path_lines[static_cast<std::size_t>(k)], path_columns[static_cast<std::size_t>(k)]});
    facts.wall_time_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

}  // namespace talvane
