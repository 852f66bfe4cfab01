// The pixels the surface may reach are marked first; the river's own pixels stay as the river's
// fill left them.
#include "relief.h"

#include <cmath>
#include <optional>
#include <vector>

#include "distance_transform.h"
#include "water_surface.h"

namespace talvane {

void carry_surface(Grid<float> surface, const SurfaceInput& input)
{
    const int lines = surface.lines, columns = surface.columns;
    Raster<unsigned char> reach(lines, columns, 0);
    std::optional<Raster<float>> from_river;
    // Distances are measured only when some limit applies; with from_river left empty, the test
    // below lets every distance through.
    if (std::isfinite(input.reach) || !input.reach_by_line.empty())
        from_river.emplace(distance_to_nearest(input.river, DistanceTarget::nonzero));
    for (int i = 0; i < lines; ++i) {
        const double line_reach =
            input.reach_by_line.empty() ? input.reach : input.reach_by_line[static_cast<std::size_t>(i)];
        // River pixels get 0, so neither method writes to them, even where their surface is NaN.
        // With a line reach of 10, a land pixel 10.0 away is marked and one 10.5 away is not.
        for (int j = 0; j < columns; ++j)
            reach(i, j) = input.river(i, j) == 0 && !std::isnan(input.dem(i, j)) &&
                                  (!from_river || (*from_river)(i, j) <= line_reach)
                              ? 1
                              : 0;
    }
    // The fill needs a writable grid, as it leaves its own marks in reach.
    if (input.how == SurfaceBeyond::fill)
        continue_surface(surface, reach.grid());
    else
        spread_inverse_distance(surface, reach.view(), input.points, input.levels_m, input.nearest);
}

}  // namespace talvane
