// What a run found out, from the rasters: only the pixels that hold 1 are read.
#include "facts.h"

#include <algorithm>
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
        // memchr leaps over the stretches without a 1, which suits rasters that are mostly 0.
        for (const void* one = std::memchr(line, 1, columns); one != nullptr;) {
            const auto j = static_cast<std::size_t>(static_cast<const unsigned char*>(one) - line);
            visit(i, static_cast<int>(j));
            // Resumes just after the pixel found, and stops at the last column. In a line of 5
            // with ones at 1 and 4, it searches the 3 bytes from column 2, finds 4 and ends.
            one = j + 1 < columns ? std::memchr(line + j + 1, 1, columns - j - 1) : nullptr;
        }
    }
}

}  // namespace

void widen(std::optional<PixelBox>& box, int line, int column)
{
    if (!box) {
        box = PixelBox{line, column, line, column};
        return;
    }
    // Both ends are inclusive, so a box of one pixel has equal first and last values.
    box->first_line = std::min(box->first_line, line);
    box->last_line = std::max(box->last_line, line);
    box->first_column = std::min(box->first_column, column);
    box->last_column = std::max(box->last_column, column);
}

std::string box_text(const PixelBox& box)
{
    return "lines " + std::to_string(box.first_line) + " to " + std::to_string(box.last_line) + ", columns " +
           std::to_string(box.first_column) + " to " + std::to_string(box.last_column);
}

std::string pixel_text(LineColumn p)
{
    return std::to_string(p.line) + "," + std::to_string(p.column);
}

CenterlineShape centerline_shape(Grid<const unsigned char> centerline)
{
    CenterlineShape shape;
    for_each_one(centerline, [&](int i, int j) {
        add_to_shape(shape, centerline_ring(i, j, [&](int ni, int nj) {
                         // contains must come first: it keeps neighbours of an edge pixel that lie
                         // off the raster from being read, and they count as not centerline.
                         return centerline.contains(ni, nj) && centerline(ni, nj) == 1;
                     }));
    });
    return shape;
}

void ResultTally::path_point(int altitude_cm)
{
    if (altitude_cm == no_value)
        return;
    // value_or lets the first value set both the lowest and the highest.
    facts_.lowest_cm = std::min(facts_.lowest_cm.value_or(altitude_cm), altitude_cm);
    facts_.highest_cm = std::max(facts_.highest_cm.value_or(altitude_cm), altitude_cm);
}

void ResultTally::river_pixel(int line, int column, int altitude_cm)
{
    if (altitude_cm != no_value) {
        // A river pixel with a level counts towards the extremes just as a path point does.
        path_point(altitude_cm);
        return;
    }
    ++facts_.unvalued_river;
    if (unvalued_)
        unvalued_(line, column);
    widen(facts_.unvalued_box, line, column);  // pixels may come in any order of strips
}

ResultFacts result_facts(Grid<const unsigned char> mask, Grid<const int> altitude, const Path& path, int path_points,
                         std::function<void(int line, int column)> unvalued)
{
    ResultTally tally(std::move(unvalued));
    for_each_one(mask, [&](int i, int j) { tally.river_pixel(i, j, altitude(i, j)); });
    // Path points are counted from 1. One that is also a river pixel is tallied twice, which
    // cannot change a minimum or a maximum, and path_point never adds to the unvalued count.
    for (int k = 1; k <= path_points; ++k)
        tally.path_point(altitude(path.lines[k], path.columns[k]));
    return tally.facts();
}

}  // namespace talvane
