// Forks and staircase corners are told from the ring of a pixel's eight neighbours: a table gives,
// for each of the 256 rings, how many groups of touching centerline pixels it holds.
#include "facts.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace talvane {

namespace {

// A ring holds the neighbours' bits of the walk's neighbour code.
constexpr unsigned above = neighbours[1].bit, right = neighbours[3].bit, below = neighbours[5].bit,
                   left = neighbours[7].bit;

bool touching(const Neighbour& a, const Neighbour& b)
{
    return std::abs(a.line_offset - b.line_offset) <= 1 && std::abs(a.column_offset - b.column_offset) <= 1;
}

// Groups of set bits in a ring, two neighbours being in one group when they touch.
int groups_in(unsigned ring)
{
    int groups = 0;
    unsigned unseen = ring;
    while (unseen != 0) {
        ++groups;
        unsigned group = unseen & (~unseen + 1);
        for (unsigned grown = 0; grown != group;) {
            grown = group;
            for (const Neighbour& a : neighbours)
                for (const Neighbour& b : neighbours)
                    if ((group & static_cast<unsigned>(a.bit)) != 0 && (unseen & static_cast<unsigned>(b.bit)) != 0 &&
                        touching(a, b))
                        group |= static_cast<unsigned>(b.bit);
        }
        unseen &= ~group;
    }
    return groups;
}

const std::array<unsigned char, 256> ring_groups = [] {
    std::array<unsigned char, 256> table{};
    for (unsigned ring = 0; ring < 256; ++ring)
        table[ring] = static_cast<unsigned char>(groups_in(ring));
    return table;
}();

bool right_angle(unsigned ring)
{
    const auto both = [&](unsigned a, unsigned b) { return (ring & a) != 0 && (ring & b) != 0; };
    return both(above, right) || both(right, below) || both(below, left) || both(left, above);
}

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
        unsigned ring = 0;
        for (const Neighbour& n : neighbours) {
            const int ni = i + n.line_offset;
            const int nj = j + n.column_offset;
            if (centerline.contains(ni, nj) && centerline(ni, nj) == 1)
                ring |= static_cast<unsigned>(n.bit);
        }
        shape.forks += ring_groups[ring] >= 3;
        shape.staircase_corners += right_angle(ring);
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
