// Each column first gives every pixel the distance to the nearest target in that column; each
// line then takes, for every pixel, the column whose parabola (x - column)^2 + g^2 is lowest
// there. Integer arithmetic throughout, so the distances are exact.
#include "distance_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace talvane {

namespace {

std::int64_t floor_divide(std::int64_t numerator, std::int64_t denominator)
{
    const std::int64_t quotient = numerator / denominator;
    return quotient * denominator > numerator ? quotient - 1 : quotient;
}

}  // namespace

Raster<float> distance_to_nearest(Grid<const unsigned char> raster, DistanceTarget target)
{
    const int lines = raster.lines, columns = raster.columns;
    Raster<float> distance(lines, columns, no_target_in_reach);
    if (lines == 0 || columns == 0)
        return distance;
    // Farther than any pixel can be from a target: a column without target keeps it, and its
    // parabola lies above every real one.
    const std::int64_t far = static_cast<std::int64_t>(lines) + columns;
    const auto is_target = [&](int i, int j) { return (raster(i, j) != 0) == (target == DistanceTarget::nonzero); };

    // The column distances are held in the result until each line replaces them.
    bool any_target = false;
    for (int j = 0; j < columns; ++j) {
        float run = static_cast<float>(far);
        for (int i = 0; i < lines; ++i) {
            run = is_target(i, j) ? 0.0f : std::min(run + 1.0f, static_cast<float>(far));
            any_target = any_target || run == 0.0f;
            distance(i, j) = run;
        }
        for (int i = lines - 2; i >= 0; --i)
            distance(i, j) = std::min(distance(i, j), distance(i + 1, j) + 1.0f);
    }
    if (!any_target) {
        distance.cells().assign(distance.cells().size(), no_target_in_reach);
        return distance;
    }

    std::vector<std::int64_t> g(static_cast<std::size_t>(columns));
    std::vector<int> owner(static_cast<std::size_t>(columns));  // the column whose parabola is lowest
    std::vector<int> from(static_cast<std::size_t>(columns));   // where each owner's stretch begins
    const auto g_at = [&](int u) { return g[static_cast<std::size_t>(u)]; };
    const auto height = [&](int x, int u) {
        const std::int64_t dx = x - u;
        return dx * dx + g_at(u) * g_at(u);
    };
    // The first x at which the parabola of column u lies strictly below that of column v < u.
    const auto separation = [&](int v, int u) {
        const std::int64_t numerator =
            static_cast<std::int64_t>(u) * u - static_cast<std::int64_t>(v) * v + g_at(u) * g_at(u) - g_at(v) * g_at(v);
        return floor_divide(numerator, 2 * (static_cast<std::int64_t>(u) - v)) + 1;
    };
    for (int i = 0; i < lines; ++i) {
        for (int j = 0; j < columns; ++j)
            g[static_cast<std::size_t>(j)] = static_cast<std::int64_t>(distance(i, j));
        int top = 0;
        owner[0] = 0;
        from[0] = 0;
        for (int u = 1; u < columns; ++u) {
            while (top >= 0 && height(from[static_cast<std::size_t>(top)], owner[static_cast<std::size_t>(top)]) >
                                   height(from[static_cast<std::size_t>(top)], u))
                --top;
            if (top < 0) {
                top = 0;
                owner[0] = u;
                from[0] = 0;
                continue;
            }
            const std::int64_t start = separation(owner[static_cast<std::size_t>(top)], u);
            if (start < columns) {
                ++top;
                owner[static_cast<std::size_t>(top)] = u;
                from[static_cast<std::size_t>(top)] = static_cast<int>(start);
            }
        }
        for (int x = columns - 1; x >= 0; --x) {
            const std::int64_t squared = height(x, owner[static_cast<std::size_t>(top)]);
            distance(i, x) = static_cast<float>(std::sqrt(static_cast<double>(squared)));
            if (x == from[static_cast<std::size_t>(top)])
                --top;
        }
    }
    return distance;
}

}  // namespace talvane
