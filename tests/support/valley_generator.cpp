// The synthetic valley: every pixel's DEM is the water level of its column plus what stands
// above the water there.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "random_draw.h"
#include "river_generator.h"

namespace talvane::test {

namespace {

constexpr double tau = 2.0 * std::numbers::pi;

// Normally distributed, from two uniform draws (Box and Muller's transform).
double normal(Draw& draw)
{
    const double u = 1.0 - draw.between(0.0, 1.0);
    const double v = draw.between(0.0, 1.0);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(tau * v);
}

}  // namespace

SyntheticValley make_valley(int lines, int columns, std::uint32_t seed)
{
    Draw draw(seed);
    SyntheticValley v{Raster<unsigned char>(lines, columns, 0), Raster<unsigned char>(lines, columns, 0),
                      Raster<unsigned char>(lines, columns, 0), Raster<float>(lines, columns, 0.0f), {}, {}, 5,
                      0, 4, 6.0, 0.03, 3};
    // The middle moves at most 0.7 lines a column, so its pixels make one 8-connected line.
    const double amplitude = lines / 6.0;
    const double wave = tau * amplitude / 0.7;
    const double phase = draw.between(0.0, tau);
    const double slope = 0.01;  // metres a column
    const double base = draw.between(90.0, 110.0);
    for (int j = 0; j < columns; ++j) {
        v.middle_line.push_back(static_cast<int>(std::lround(lines / 2.0 + amplitude * std::sin(tau * j / wave + phase))));
        v.water_m.push_back(base + slope * j);
    }
    const double relief_phase = draw.between(0.0, tau);
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            const int across = std::abs(i - v.middle_line[static_cast<std::size_t>(j)]);
            const double water = v.water_m[static_cast<std::size_t>(j)];
            if (across <= v.half_width) {
                v.mask(i, j) = 1;
                const bool edge = across == v.half_width;
                v.dem(i, j) = static_cast<float>(edge && draw.chance(40) ? water + draw.between(0.3, 1.0)
                                                                         : water + v.noise_m * normal(draw));
            } else {
                const double relief = 0.6 * std::sin(i / 7.0 + relief_phase) * std::cos(j / 11.0) +
                                      0.4 * std::sin(j / 23.0 + i / 13.0);
                v.dem(i, j) = static_cast<float>(water + 1.5 + 0.02 * (across - v.half_width) + relief);
            }
        }
    for (int j = 0; j < columns; ++j)
        v.centerline(v.middle_line[static_cast<std::size_t>(j)], j) = 1;

    // The map's line swings across the channel and over its banks; each column joined to the last.
    const double swing = v.half_width + 2.0;
    const double swing_wave = columns / 3.0;
    int previous = -1;
    for (int j = 0; j < columns; ++j) {
        const int line = std::clamp(v.middle_line[static_cast<std::size_t>(j)] +
                                        static_cast<int>(std::lround(swing * std::sin(tau * j / swing_wave))),
                                    0, lines - 1);
        if (previous < 0)
            previous = line;
        for (int i = std::min(previous, line); i <= std::max(previous, line); ++i)
            v.map_line(i, j) = 1;
        previous = line;
    }

    // The bridge deck spans the channel and a little beyond, in the middle third of the valley.
    v.bridge_first_column = draw.from(columns / 3, 2 * columns / 3);
    for (int j = v.bridge_first_column; j < v.bridge_first_column + v.bridge_columns; ++j) {
        const int middle = v.middle_line[static_cast<std::size_t>(j)];
        for (int i = std::max(0, middle - v.half_width - 3); i <= std::min(lines - 1, middle + v.half_width + 3); ++i)
            v.dem(i, j) = static_cast<float>(v.water_m[static_cast<std::size_t>(j)] + v.bridge_rise_m);
    }
    // Holes under the channel, clear of the bridge and of the ends.
    for (int h = 0; h < v.holes; ++h) {
        int column = 0;
        do
            column = draw.from(20, columns - 25);
        while (std::abs(column - v.bridge_first_column) < 15);
        const int size = draw.from(3, 5);
        const int top = v.middle_line[static_cast<std::size_t>(column)] - draw.from(0, v.half_width);
        for (int i = top; i < top + size; ++i)
            for (int j = column; j < column + size; ++j)
                if (i >= 0 && i < lines)
                    v.dem(i, j) = std::numeric_limits<float>::quiet_NaN();
    }
    return v;
}

}  // namespace talvane::test
