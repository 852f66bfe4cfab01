// What a run found out, from the rasters: only the pixels that hold 1 are read.
#include "facts.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace talvane {

namespace {

// Calls visit(i, j) for every pixel of the raster that holds exactly 1, line after line.
template <class Visit>
void for_each_one(Grid<const unsigned char> raster, Visit visit)
{
    const auto columns = static_cast<std::size_t>(raster.columns);
    for (int i = 0; i < raster.lines; ++i) {
        const unsigned char* const line = raster.rows[i];
        for (const void* one = std::memchr(line, 1, columns); one != nullptr;) {
            const auto j = static_cast<std::size_t>(static_cast<const unsigned char*>(one) - line);
            visit(i, static_cast<int>(j));
            one = j + 1 < columns ? std::memchr(line + j + 1, 1, columns - j - 1) : nullptr;
        }
    }
}

}  // namespace

CenterlineShape centerline_shape(Grid<const unsigned char> centerline)
{
    CenterlineShape shape;
    for_each_one(centerline, [&](int i, int j) {
        add_to_shape(shape, centerline_ring(i, j, [&](int ni, int nj) {
                         return centerline.contains(ni, nj) && centerline(ni, nj) == 1;
                     }));
    });
    return shape;
}

ResultFacts result_facts(Grid<const unsigned char> mask, Grid<const int> altitude, const Path& path, int path_points)
{
    ResultFacts facts;
    int lowest_cm = INT_MAX;
    int highest_cm = INT_MIN;
    const auto take_value = [&](int value) {
        lowest_cm = std::min(lowest_cm, value);
        highest_cm = std::max(highest_cm, value);
    };
    for_each_one(mask, [&](int i, int j) {
        const int value = altitude(i, j);
        if (value != no_value) {
            take_value(value);
            return;
        }
        ++facts.unvalued_river;
        if (!facts.unvalued_box) {
            facts.unvalued_box = PixelBox{i, j, i, j};
            return;
        }
        PixelBox& box = *facts.unvalued_box;
        box.last_line = i;
        box.first_column = std::min(box.first_column, j);
        box.last_column = std::max(box.last_column, j);
    });
    for (int k = 1; k <= path_points; ++k)
        if (const int value = altitude(path.lines[k], path.columns[k]); value != no_value)
            take_value(value);
    if (lowest_cm <= highest_cm) {
        facts.lowest_cm = lowest_cm;
        facts.highest_cm = highest_cm;
    }
    return facts;
}

}  // namespace talvane
