// A table gives, for each of the 256 rings, how many lines leave the pixel through it.
#include "centerline_shape.h"

#include <array>
#include <cstddef>

namespace talvane {

namespace {

constexpr unsigned above = neighbours[1].bit, right = neighbours[3].bit, below = neighbours[5].bit,
                   left = neighbours[7].bit;

// Runs of set bits going round the ring, clockwise from the upper left: each is one line leaving
// the pixel. Two neighbours that touch only across a gap in the ring (above and right, the upper
// right not centerline) are two lines, so the stem of a T of straight lines makes a third.
int groups_in(unsigned ring)
{
    if (ring == 255)
        return 1;
    int groups = 0;
    for (std::size_t k = 0; k < neighbours.size(); ++k) {
        const unsigned here = static_cast<unsigned>(neighbours[k].bit);
        const unsigned before = static_cast<unsigned>(neighbours[(k + neighbours.size() - 1) % neighbours.size()].bit);
        groups += (ring & here) != 0 && (ring & before) == 0;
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
