// A table gives, for each of the 256 rings, how many groups of touching centerline pixels it holds.
#include "centerline_shape.h"

#include <array>
#include <cstdlib>

namespace talvane {

namespace {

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

}  // namespace

void add_to_shape(CenterlineShape& shape, unsigned ring)
{
    shape.forks += ring_groups[ring & 255] >= 3;
    shape.staircase_corners += right_angle(ring);
}

}  // namespace talvane
