// Centerline tracing: walks the centerline from its lower end and gives every path pixel an
// altitude that grows by a constant step from the lower end's altitude to the upper end's.
#ifndef TALVANE_TRACING_H
#define TALVANE_TRACING_H

#include <array>

#include "raster_files.h"

namespace talvane {

// The eight neighbours of a pixel, clockwise from the upper left (the order of every scan of
// the tracer and of the fill), each with its bit in the first step's neighbour code.
struct Neighbour {
    int line_offset;
    int column_offset;
    int bit;
};
inline constexpr std::array<Neighbour, 8> neighbours{{
    {-1, -1, 1}, {-1, 0, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 16}, {1, 0, 32}, {1, -1, 64}, {0, -1, 128},
}};

// Metres to whole centimetres: the product by 100 taken exactly, then truncated toward zero.
// Precondition: centimetres_fit(metres).
int centimetres(double metres);
// Whether the centimetre value of an altitude fits a 32-bit signed integer.
bool centimetres_fit(double metres);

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
};

// The path vectors, indexed from 1; each holds capacity elements (centerline pixels + 1).
struct Path {
    int* lines = nullptr;
    int* columns = nullptr;
    double* altitudes_m = nullptr;
    int capacity = 0;
};

// Why a walk cannot start, checked before anything is written.
// centerline_pixels: count_centerline_pixels(centerline), which the caller needs for the path too.
enum class TraceLimit { ok, raster_too_small, too_few_centerline_pixels, start_outside };
TraceLimit check_trace_limits(Grid<const unsigned char> centerline, int centerline_pixels, int start_line,
                              int start_column);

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
// Preconditions: check_trace_limits(...) == TraceLimit::ok, upper altitude not below the lower,
// both altitudes' centimetre values fit, path.capacity == centerline pixels + 1 (the walk takes
// its length from it).
TraceOutcome trace_centerline(Grid<unsigned char> centerline, Grid<unsigned char> backup,
                              Grid<int> altitude, Grid<int> altitude_prov,
                              const EndPoints& ends, const Path& path);

}  // namespace talvane

// Binds the tracer to the program state; stops the run when the walk cannot start.
void suiv_cont();

#endif
