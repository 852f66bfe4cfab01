// The centerline walk: from the centerline's lower end, pixel by pixel, giving every path pixel an
// altitude that grows by a constant step from the lower end's altitude to the upper end's.
#ifndef TALVANE_CORE_WALK_H
#define TALVANE_CORE_WALK_H

#include <cstddef>
#include <vector>

#include "altitude_steps.h"
#include "compact_river.h"
#include "grid.h"

namespace talvane {

// Where a start point lies in a raster: 0 inside, 1 to 8 for the corners and edges
// (1 upper left, 2 upper right, 3 first line, 4 first column, 5 last column, 6 lower left,
// 7 lower right, 8 last line).
int start_class(int line, int column, int lines, int columns);
// Pixels whose value is exactly 1.
int count_centerline_pixels(Grid<const unsigned char> centerline);
// The neighbour code of the first step from a start point on the raster's edge: the sum of the
// bits (1 upper left, 2 above, 4 upper right, 8 right, 16 lower right, 32 below, 64 lower left,
// 128 left) of its neighbours inside the raster that are centerline pixels; 0 for a start point
// off the edge, whose neighbours the first step does not examine.
int first_step_code(Grid<const unsigned char> centerline, int line, int column);

struct EndPoints {
    int start_line = 0;
    int start_column = 0;
    double lower_altitude_m = 0.0;
    double upper_altitude_m = 0.0;
    // The start point and the last point of a walk that values every centerline pixel hold the
    // ends' levels exactly (level_centimetres); otherwise every point truncates as the others do.
    bool exact_levels = false;
};

// The path vectors, indexed from 1; each holds capacity elements (centerline pixels + 1).
struct Path {
    int* lines = nullptr;
    int* columns = nullptr;
    double* altitudes_m = nullptr;
    int capacity = 0;
};

// The path vectors of a walk over centerline_pixels pixels, owned.
struct OwnedPath {
    explicit OwnedPath(int centerline_pixels)
        : lines(static_cast<std::size_t>(centerline_pixels) + 1), columns(lines.size()), altitudes_m(lines.size())
    {
    }
    Path path() { return {lines.data(), columns.data(), altitudes_m.data(), static_cast<int>(lines.size())}; }

    std::vector<int> lines, columns;
    std::vector<double> altitudes_m;
};

// Why a walk cannot start, checked before anything is written. The start point lying inside the
// raster is the caller's check, made where the point is typed.
// centerline_pixels: count_centerline_pixels(centerline), which the caller needs for the path too.
enum class TraceLimit { ok, raster_too_small, too_few_centerline_pixels };
TraceLimit check_trace_limits(Grid<const unsigned char> centerline, int centerline_pixels);
TraceLimit check_trace_limits(int lines, int columns, int centerline_pixels);

struct TraceOutcome {
    int start_class = 0;
    int first_step_code = 0;
    bool second_point_from_first_step = false;
    double step_m = 0.0;
    int centerline_pixels = 0;
    int points_reached = 0;             // path points valued, the start point included
    int centerline_pixels_reached = 0;  // of those, the ones that are centerline pixels
    bool dead_end = false;   // the walk met no candidate before the path was complete
    int stop_line = 0;       // the last point reached, where a dead end stopped the walk
    int stop_column = 0;
};

// Walks the centerline from the start point. Marks every path pixel 255 in centerline and writes
// its altitude in centimetres into altitude, -99999 elsewhere. backup receives the unmarked
// centerline and altitude_prov -99999 everywhere, unless they are empty grids.
// Preconditions: check_trace_limits(...) == TraceLimit::ok, the start point inside the raster,
// upper altitude not below the lower,
// both altitudes' centimetre values fit, path.capacity == centerline pixels + 1 (the walk takes
// its length from it).
TraceOutcome trace_centerline(Grid<unsigned char> centerline, Grid<unsigned char> backup,
                              Grid<int> altitude, Grid<int> altitude_prov,
                              const EndPoints& ends, const Path& path);
// The same walk on a compact river, whose held pixels start without an altitude: the same path,
// marks and altitudes. Preconditions as above; the start point is the river's.
TraceOutcome trace_centerline(CompactRiver& river, const EndPoints& ends, const Path& path);

// Puts back the centerline as loaded after trace_centerline marked its path with 255, so the walk
// needs no backup copy: every point after the first was a centerline pixel; the start point gets
// start_value, what it held before the walk. points_reached: TraceOutcome::points_reached.
void unmark_path(Grid<unsigned char> centerline, const Path& path, int points_reached, unsigned char start_value);

}  // namespace talvane

#endif
