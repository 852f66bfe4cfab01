// Tracer and fills on arbitrary small rasters and end points: no crash, no read outside the
// rasters, the results keep the properties every run relies on, and the linear fill gives what
// the pass-by-pass fill gives.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fill.h"
#include "grid.h"
#include "linear_fill.h"
#include "walk.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The path: a chain of 8-neighbours from the start point through pixels that were centerline
// pixels, each taken once, each marked and valued by the repeated addition of the step.
void check_path(const talvane::TraceOutcome& walk, const talvane::Path& path, const talvane::EndPoints& ends,
                const talvane::Raster<unsigned char>& loaded, const talvane::Raster<unsigned char>& marked,
                const talvane::Raster<int>& altitude)
{
    check(walk.points_reached >= 1 && walk.points_reached <= walk.centerline_pixels);
    check(walk.dead_end == (walk.points_reached < walk.centerline_pixels));
    check(path.lines[1] == ends.start_line && path.columns[1] == ends.start_column);
    talvane::Raster<unsigned char> on_path(loaded.lines(), loaded.columns(), 0);
    double altitude_m = ends.lower_altitude_m;
    for (int k = 1; k <= walk.points_reached; ++k) {
        const int i = path.lines[k];
        const int j = path.columns[k];
        check(loaded.view().contains(i, j) && on_path(i, j) == 0);
        on_path(i, j) = 1;
        if (k > 1) {
            check(std::abs(i - path.lines[k - 1]) <= 1 && std::abs(j - path.columns[k - 1]) <= 1);
            check(loaded(i, j) == 1);
            altitude_m += walk.step_m;
        }
        check(path.altitudes_m[k] == altitude_m);
        check(altitude(i, j) == talvane::centimetres(altitude_m));
    }
    for (int i = 0; i < loaded.lines(); ++i)
        for (int j = 0; j < loaded.columns(); ++j) {
            check(marked(i, j) == (on_path(i, j) == 1 ? 255 : loaded(i, j)));
            check(on_path(i, j) == 1 || altitude(i, j) == talvane::no_value);
        }
    // A dead end is a point with no centerline neighbour left.
    if (walk.dead_end) {
        const int i = path.lines[walk.points_reached];
        const int j = path.columns[walk.points_reached];
        check(walk.stop_line == i && walk.stop_column == j);
        for (const auto& n : talvane::neighbours) {
            const int ni = i + n.line_offset;
            const int nj = j + n.column_offset;
            check(!marked.view().contains(ni, nj) || marked(ni, nj) != 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    const int lines = 1 + data[0] % 20;
    const int columns = 1 + data[1] % 20;
    const int start_line = data[2] % 22 - 1;
    const int start_column = data[3] % 22 - 1;
    const double lower_m = (data[4] - 128) * 0.37;
    const double upper_m = lower_m + data[5] * 0.11;
    data += 6;
    size -= 6;

    talvane::Raster<unsigned char> mask(lines, columns, 0), centerline(lines, columns, 0);
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            const std::size_t at = static_cast<std::size_t>(i * columns + j);
            const unsigned char bits = at < size ? data[at] : 0;
            mask(i, j) = bits & 1u;
            // Mostly 0 and 1, sometimes another value that is not a centerline pixel.
            centerline(i, j) = (bits & 6u) == 6u ? 255 : (bits >> 1) & 1u;
        }
    const int pixels = talvane::count_centerline_pixels(centerline.view());
    if (talvane::check_trace_limits(centerline.grid(), pixels) != talvane::TraceLimit::ok ||
        !centerline.view().contains(start_line, start_column))
        return 0;

    const talvane::Raster<unsigned char> loaded = centerline;
    talvane::Raster<unsigned char> backup(lines, columns, 0), known(lines, columns, 0), known_prov(lines, columns, 0);
    talvane::Raster<int> altitude(lines, columns, 0), altitude_prov(lines, columns, 0);
    talvane::OwnedPath owned(pixels);
    const talvane::EndPoints ends{start_line, start_column, lower_m, upper_m};
    const talvane::Path path = owned.path();
    const auto walk = talvane::trace_centerline(centerline.grid(), backup.grid(), altitude.grid(), altitude_prov.grid(),
                                                ends, path);
    check(walk.centerline_pixels == pixels);
    check(backup.cells() == loaded.cells());
    check(std::all_of(altitude_prov.cells().begin(), altitude_prov.cells().end(),
                      [](int cm) { return cm == talvane::no_value; }));
    check_path(walk, path, ends, loaded, centerline, altitude);

    // Every mean lies between the lowest and the highest altitude known at the start.
    int lowest = talvane::no_value;
    int highest = talvane::no_value;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j)
            if (loaded(i, j) == 1 && altitude(i, j) != talvane::no_value) {
                lowest = lowest == talvane::no_value ? altitude(i, j) : std::min(lowest, altitude(i, j));
                highest = std::max(highest, altitude(i, j));
            }

    const talvane::Raster<int> walked = altitude;
    talvane::Raster<unsigned char> flags = loaded;
    talvane::Raster<int> linear = altitude;
    const auto linear_fill = talvane::fill_linear(mask.grid(), flags.grid(), linear.grid());
    const int passes = talvane::propagate_means(
        {mask.grid(), backup.grid(), known.grid(), known_prov.grid(), altitude.grid(), altitude_prov.grid()});
    check(passes >= 1);
    int filled = 0;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            const int before = walked(i, j);
            const int after = altitude(i, j);
            const bool known_at_start = loaded(i, j) == 1 && before != talvane::no_value;
            check(known(i, j) == known_prov(i, j));
            if (known(i, j) != 1 || known_at_start) {
                check(after == before);
                continue;
            }
            ++filled;
            // Only scanned river pixels that were not known receive a value.
            check(i > 0 && j > 0 && i < lines - 1 && j < columns - 1);
            check(mask(i, j) == 1);
            check(after >= lowest && after <= highest);
        }
    // Each pass but the last fills at least one pixel.
    check(passes - 1 <= filled);
    // The linear fill gives the same altitudes, pixel for pixel, and counts the same passes.
    check(linear.cells() == altitude.cells());
    check(linear_fill.passes == passes && linear_fill.filled == filled);
    return 0;
}
