// The network walk as a stage of a batch run: the centerline's pixels in, every pixel the network
// reaches valued, and the messages and warnings a user reads when it cannot be walked.
#ifndef TALVANE_BATCH_NETWORK_STAGE_H
#define TALVANE_BATCH_NETWORK_STAGE_H

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compact_river.h"
#include "dem_facts.h"
#include "georeference.h"
#include "inputs.h"
#include "network_walk.h"
#include "run_context.h"

namespace talvane {

// centerline: every centerline pixel once, in raster order. Throws InputError naming the gauges,
// the pixels and the distances when the network cannot be walked, MemoryError when the walk does
// not fit in memory; warns about the pixels it does not reach.
NetworkWalk walk_the_network(std::span<const LineColumn> centerline, const NetworkInputs& network,
                             RunContext& run);

// Warns of each stretch of more than two pixels where the lines burned onto the mask's grid leave the
// river and come back to it (a bridge deck or a dam masked out): where, in map coordinates, and how long.
void tell_of_lines_over_land(const CompactRiver& river, const RunInputs& inputs, RunContext& run);

// One row per valued centerline pixel, the route first: branch, line, column, the pixel centre's x
// and y on a grid that has a geotransform, distance along the channel from the start in pixel
// sizes and in map units, altitude in metres, 1 for a gauge, and the name of the gauge's station;
// with a DEM's levels, the DEM's sample (dem_m) and the level fitted (level_m) after them.
// inputs: the run's, with the network walk's.
void write_profile(std::FILE* out, std::span<const LineColumn> centerline, const NetworkWalk& walk,
                   const RunInputs& inputs, const DemLevels* dem = nullptr);

}  // namespace talvane

#endif
