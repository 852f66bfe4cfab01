// Lengths on the ground between pixels whose size changes from line to line, as on a grid in
// longitude and latitude, where a step east shrinks toward the poles.
#ifndef TALVANE_CORE_GROUND_STEPS_H
#define TALVANE_CORE_GROUND_STEPS_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "centerline_index.h"

namespace talvane {

// For each line, the ground length of a step to the next column and of a step to the next line,
// both taken at the line's centre.
struct GroundSteps {
    std::vector<double> along_line;
    std::vector<double> across_lines;

    // Between two pixel centres, from the two lines' mean lengths: exact to far better than a
    // thousandth over the few pixels of a step or a gap; lines beyond the grid take its edge's.
    double between(LineColumn a, LineColumn b) const
    {
        const auto line = [this](int l) {
            return static_cast<std::size_t>(std::clamp(l, 0, static_cast<int>(along_line.size()) - 1));
        };
        const std::size_t i = line(a.line), j = line(b.line);
        const double east = (b.column - a.column) * 0.5 * (along_line[i] + along_line[j]);
        const double north = (b.line - a.line) * 0.5 * (across_lines[i] + across_lines[j]);
        return std::hypot(east, north);
    }
    // The side of a square of the same area as a pixel of the line.
    double square_side(int l) const
    {
        const auto k = static_cast<std::size_t>(std::clamp(l, 0, static_cast<int>(along_line.size()) - 1));
        return std::sqrt(along_line[k] * across_lines[k]);
    }
};

}  // namespace talvane

#endif
