// The network walk over thick stretches: the centerline pared to threads one pixel wide for the
// walk, and the walk's values spread back to the pixels pared away beside them.
#ifndef TALVANE_CORE_THREAD_WALK_H
#define TALVANE_CORE_THREAD_WALK_H

#include <optional>
#include <vector>

#include "network_types.h"

namespace talvane::network {

struct ParedCenterline {
    std::vector<int> nearest;        // for every pixel, on_thread or the thread pixel it is valued from
    std::vector<Gauge> gauges;       // the input's gauges where the walk on the threads finds them
    std::vector<LineColumn> thread;  // the pixels left on the threads, in raster order
    std::vector<int> thread_of;      // for every pixel, its thread pixel's index in thread
};

// The centerline's thick stretches pared, or nothing where it has none. The route stays as it
// is, the shortest over every pixel. A gauge on a pixel pared away lies on the thread pixel
// nearest it, or where another gauge lies there already, on the nearest thread pixel free; its
// own pixel is valued from that one.
std::optional<ParedCenterline> pare(const NetworkWalkInput& input);

// The walk on the threads over the whole centerline: every pixel beside a thread takes what its
// thread pixel has, and follows it in the profile. Its facts are the walk's, but for the pixels
// it leaves unreached and the gauges, which are the caller's to tell.
NetworkWalk spread_beside_threads(const NetworkWalkInput& input, const ParedCenterline& pared,
                                  const NetworkWalk& along);

}  // namespace talvane::network

#endif
