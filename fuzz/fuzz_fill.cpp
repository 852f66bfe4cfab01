// Tracer and fill on arbitrary small rasters and end points: no crash, no read outside the
// rasters, and the results keep the properties every run relies on.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "propagation.h"
#include "tracing.h"

namespace {

template <class T>
struct Raster {
    Raster(int lines, int columns, T fill) : cells(static_cast<std::size_t>(lines * columns), fill)
    {
        for (int i = 0; i < lines; ++i)
            rows.push_back(cells.data() + static_cast<std::size_t>(i * columns));
        grid = {rows.data(), lines, columns};
    }
    std::vector<T> cells;
    std::vector<T*> rows;
    talvane::Grid<T> grid;
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    const int lines = 1 + data[0] % 12;
    const int columns = 1 + data[1] % 12;
    const int start_line = data[2] % 14 - 1;
    const int start_column = data[3] % 14 - 1;
    const double lower_m = (data[4] - 128) * 0.37;
    const double upper_m = lower_m + data[5] * 0.11;
    data += 6;
    size -= 6;

    Raster<unsigned char> mask(lines, columns, 0), centerline(lines, columns, 0);
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            const std::size_t at = static_cast<std::size_t>(i * columns + j);
            const unsigned char bits = at < size ? data[at] : 0;
            mask.grid(i, j) = bits & 1u;
            // Mostly 0 and 1, sometimes another value that is not a centerline pixel.
            centerline.grid(i, j) = (bits & 6u) == 6u ? 255 : (bits >> 1) & 1u;
        }
    if (talvane::check_trace_limits(centerline.grid, start_line, start_column) != talvane::TraceLimit::ok)
        return 0;

    const Raster<unsigned char> loaded = centerline;
    Raster<unsigned char> backup(lines, columns, 0), known(lines, columns, 0), known_prov(lines, columns, 0);
    Raster<int> altitude(lines, columns, 0), altitude_prov(lines, columns, 0);
    const int pixels = talvane::count_centerline_pixels(centerline.grid);
    std::vector<int> path_lines(static_cast<std::size_t>(pixels + 1)), path_columns(path_lines.size());
    std::vector<double> path_m(path_lines.size());
    const auto outcome = talvane::trace_centerline(
        centerline.grid, backup.grid, altitude.grid, altitude_prov.grid,
        {start_line, start_column, lower_m, upper_m},
        {path_lines.data(), path_columns.data(), path_m.data(), pixels + 1});
    check(outcome.points_reached >= 1 && outcome.points_reached <= pixels);
    check(backup.cells == loaded.cells);

    const Raster<int> walked = altitude;
    talvane::propagate_means({mask.grid, backup.grid, known.grid, known_prov.grid, altitude.grid, altitude_prov.grid},
                             talvane::no_trace);
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            const int before = walked.grid(i, j);
            const int after = altitude.grid(i, j);
            if (after == before)
                continue;
            // Only scanned river pixels that were not known receive a value.
            check(i > 0 && j > 0 && i < lines - 1 && j < columns - 1);
            check(mask.grid(i, j) == 1);
            check(!(loaded.grid(i, j) == 1 && before != talvane::no_value));
            check(after != talvane::no_value);
        }
    return 0;
}
