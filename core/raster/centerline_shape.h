// Forks and staircase corners of a centerline, told from the ring of each centerline pixel's
// eight neighbours: the places where the chain walk may stop before the end.
#ifndef TALVANE_CORE_CENTERLINE_SHAPE_H
#define TALVANE_CORE_CENTERLINE_SHAPE_H

#include <cstdint>

#include "grid.h"

namespace talvane {

struct CenterlineShape {
    // Centerline pixels from which three or more lines leave: three or more runs of centerline
    // neighbours going round the ring. Where the line branches.
    std::int64_t forks = 0;
    // Centerline pixels with centerline pixels on two sides at a right angle (above and right,
    // right and below, ...): the walk may cut across them diagonally and never come back.
    std::int64_t staircase_corners = 0;
};

// The bits of the walk's neighbour code of the neighbours of (line, column) for which
// is_centerline(i, j) holds; it is asked about neighbours outside the raster too.
template <class IsCenterline>
unsigned centerline_ring(int line, int column, IsCenterline is_centerline)
{
    unsigned ring = 0;
    for (const Neighbour& n : neighbours)
        if (is_centerline(line + n.line_offset, column + n.column_offset))
            ring |= static_cast<unsigned>(n.bit);
    return ring;
}

// Counts a centerline pixel whose ring is ring.
void add_to_shape(CenterlineShape& shape, unsigned ring);

}  // namespace talvane

#endif
