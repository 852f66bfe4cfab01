// The parts of a river that a drawn centerline does not follow: a side channel or a tributary the
// centerline was not told to draw, which the fill reaches from the channel followed and gives the
// level where it leaves it.
#ifndef TALVANE_CORE_DEM_UNFOLLOWED_BRANCHES_H
#define TALVANE_CORE_DEM_UNFOLLOWED_BRANCHES_H

#include <cstdint>
#include <span>
#include <vector>

#include "grid.h"
#include "centerline_index.h"

namespace talvane {

struct UnfollowedBranch {
    LineColumn leaves;       // its pixel beside the channel followed, in the middle of where they meet
    std::int64_t pixels = 0;
    int length = 0;          // the most steps between 8-neighbours from the channel followed to its far end
};

// The channel followed is every river pixel within 2 w + 2 steps between 8-neighbours, through
// the river, of a centerline pixel whose distance to the bank is w: its cross-section, with room
// for the outside of a bend. Each 8-connected piece of the river beyond it that touches it is a
// branch, largest first; the river beyond the centerline's ends (where the centerline starts short
// of the raster's border) is none, nor is a piece the channel does not touch (the fill does not
// reach it). river: non-zero is river. bank_distance: distance_to_bank(river), taken for the
// marks of the search: no raster of the river's size is made beside it. centerline: 1 on its
// pixels, all river pixels. ends: the centerline's ends.
std::vector<UnfollowedBranch> unfollowed_branches(Grid<const unsigned char> river, Raster<float> bank_distance,
                                                  Grid<const unsigned char> centerline,
                                                  std::span<const LineColumn> ends);

}  // namespace talvane

#endif
