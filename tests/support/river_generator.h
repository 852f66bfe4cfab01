// Synthetic rivers for the tests, the fuzz targets and the benchmarks, the same for a given seed
// with every standard library: a meandering river whose centerline the walk can follow from end to
// end, with braided side channels, long dead-end tributaries and cut-off ponds; and small rough
// rivers whose centerline wanders, branches and breaks.
#ifndef TALVANE_TEST_RIVER_GENERATOR_H
#define TALVANE_TEST_RIVER_GENERATOR_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "grid.h"
#include "random_draw.h"

namespace talvane::test {

struct RiverShape {
    int half_width = 8;   // main channel, pixels on either side of the centerline
    int braids = 2;       // side channels that leave the main one and join it again
    int tributaries = 2;  // dead-end side channels, each the longer the more passes the fill takes
    int tributary_length = 100;
    int ponds = 2;        // river groups that touch no other river pixel
    bool broken_centerline = false;  // staircases, gaps and tributary centerlines, as real ones have
};

// What a broken centerline was given, so that a test or a benchmark knows what a walk meets.
struct CenterlineBreaks {
    int staircase_corners = 0;  // pixels that turn a diagonal step of the main centerline into two straight ones
    int forks = 0;              // tributary centerlines leaving the main one
    int gaps = 0;               // pieces cut out of the main centerline
    double widest_gap = 0.0;    // straight-line pixels across the widest of them
};

// A shape whose widths and lengths grow with the raster's side, so the number of passes does too
// while the river keeps its share of the raster.
RiverShape shape_for(int lines, int columns);

struct SyntheticRiver {
    Raster<unsigned char> mask;        // 1 = river
    Raster<unsigned char> centerline;  // 1 = centerline
    int start_line, start_column;           // lower end, on the first column
    int end_line, end_column;               // upper end, on the last column
    double start_altitude_m, end_altitude_m;
    CenterlineBreaks breaks;
};

// Lines of a river made one strip at a time, so that a river larger than memory can be written.
struct LineWindow {
    int first_line = 0;
    int line_count = -1;  // -1: down to the last line
};

// The main channel's middle line in each column, about the raster's middle line: two waves whose
// slopes add up to less than one line per column, so that the rounded curve moves at most one line
// from column to column and each centerline pixel has one neighbour on each side; at most
// lines / 2 - margin from the middle. Its two phases are drawn from draw.
struct Meander {
    Meander(int lines, int columns, int margin, Draw& draw);
    int operator()(int column) const;

    double middle, amplitude, long_wave, short_amplitude, short_wave, phase_long, phase_short;
};

// The centerline has one pixel per column, lines one apart at most, and nothing else unless broken.
// The mask and the centerline hold the lines of window only, its first line as their line 0;
// the ends are the whole river's.
// Preconditions: lines >= 4 * shape.half_width + 16, columns >= 16; window lies in the raster.
SyntheticRiver make_river(int lines, int columns, const RiverShape& shape, std::uint32_t seed,
                          LineWindow window = {});

// A long river of a fixed width across a box of any size, made a window at a time so that no more
// of it than the window is ever in memory: the main channel of make_river alone, its centerline one
// pixel a column from the first column to the last, its mask every pixel within half_width lines of
// the centerline. Preconditions: lines >= 4 * half_width + 16, columns >= 16.
class LongRiver {
public:
    LongRiver(int lines, int columns, int half_width, std::uint32_t seed);
    int lines() const { return lines_; }
    int columns() const { return columns_; }
    // The centerline's line in a column.
    int centre(int column) const { return centre_(column); }
    // The first and last lines that the mask reaches over columns [first_column, first_column + column_count).
    std::pair<int, int> lines_over(int first_column, int column_count) const;
    // The mask and the centerline of a window, each line stride bytes after the one before.
    void window(int first_line, int line_count, int first_column, int column_count, std::size_t stride,
                unsigned char* mask, unsigned char* centerline) const;
    double start_altitude_m() const { return 120.0; }
    double end_altitude_m() const { return 120.0 + 0.001 * columns_; }

private:
    int lines_, columns_, half_width_;
    Draw draw_;
    Meander centre_;
};

// A centerline drawn thickness pixels thick (2 or 3, as rasterised lines and the skeletons of wide
// channels are), rising 1 cm a column: a straight main channel along the start's line (gauges may
// lie anywhere on it), with islands above it in a row, a ladder of them when islands > 1. Their
// side channel runs along an upper line and reaches down to the main one in slanted rungs between
// the islands and at either end. The mask is the centerline widened by 2 pixels.
SyntheticRiver make_thick_islands(int thickness, int islands, std::uint32_t seed);

// 3 to 30 lines and columns: a blotchy mask with stray byte values, a centerline chain that
// wanders from the first column, crossing and touching itself; altitudes in whole centimetres.
SyntheticRiver make_rough_river(std::uint32_t seed);

// A rough river as real ones reach a raster: turned by quarter turns and mirrored, so that it runs
// off any border; at times a centerline run along a border with river under it; the start at
// times moved onto a corner, onto some centerline pixel (inside the chain) or anywhere.
SyntheticRiver make_messy_river(std::uint32_t seed);

// A valley whose water surface is known: a floor tilted down toward the first column, a channel
// meandering along it whose DEM pixels are the water's returns plus noise (and the banks' where
// the channel's edge pixels mix the two), a bridge deck across it, nodata holes in it, and a
// floodplain with relief above the water.
struct SyntheticValley {
    Raster<unsigned char> mask;        // 1 = river
    Raster<unsigned char> centerline;  // 1 = the channel's middle, one pixel a column
    Raster<unsigned char> map_line;    // 1 = a line as maps draw it: off the middle by up to a few pixels, at times over a bank
    Raster<float> dem;                 // metres; NaN in the holes
    std::vector<double> water_m;       // the true water level across each column
    std::vector<int> middle_line;      // the centerline's line in each column
    int half_width = 0;                // of the channel, pixels either side of the middle
    int bridge_first_column = 0;
    int bridge_columns = 0;
    double bridge_rise_m = 0.0;        // of the deck above the water
    double noise_m = 0.0;              // standard deviation of the water's returns
    int holes = 0;                     // nodata patches under the channel
};

// Precondition: lines >= 60, columns >= 200.
SyntheticValley make_valley(int lines, int columns, std::uint32_t seed);

}  // namespace talvane::test

#endif
