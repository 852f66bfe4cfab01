// What a run found out about the centerline it drew and about the DEM's levels and relief, for
// the report.
#ifndef TALVANE_BATCH_DEM_FACTS_H
#define TALVANE_BATCH_DEM_FACTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "network_walk.h"

namespace talvane {

struct DrawnCenterlineFacts {
    int route_pixels = 0;
    std::vector<int> tributary_pixels;  // each tributary's, in the order given
};

struct LoweredStretchFacts {
    LineColumn first;
    LineColumn last;
    double first_distance = 0.0;  // pixel sizes along the channel
    double last_distance = 0.0;
    double largest_m = 0.0;
};

struct GaugeAgainstDem {
    std::string gauge;
    double gauge_m = 0.0;
    double dem_m = 0.0;  // the level the DEM alone gives there
};

struct ReliefFacts {
    std::int64_t rem_pixels = 0;          // with a relative elevation
    std::int64_t depth_pixels = 0;        // river pixels with a depth
    std::int64_t dem_above_water = 0;     // river pixels whose DEM lies above the water
};

struct RemPictureFacts {
    std::string path;
    double top_m = 0.0;  // the height at the colour bar's top end
    bool labelled = false;
};

struct DemFacts {
    std::string path;
    std::optional<std::string> resampled_because;
    double quantile = 0.0;
    double smoothing = 0.0;  // pixel sizes
    double bump_m = 0.0;
    std::int64_t sampled = 0;          // valued centerline pixels with a sample
    std::int64_t without_sample = 0;   // valued centerline pixels whose cross-section holds no DEM value
    double fit_rms_m = 0.0;
    double largest_adjustment_m = 0.0;
    std::optional<LineColumn> largest_adjustment_at;
    std::vector<LoweredStretchFacts> lowered;
    std::vector<GaugeAgainstDem> contradicted;  // gauges the DEM gives more than the bump away from
    std::optional<ReliefFacts> relief;
    std::optional<RemPictureFacts> rem_picture;
};

// Per centerline pixel (the walk's order): the DEM's sample and the level fitted; NaN where none.
struct DemLevels {
    std::vector<double> sample_m;
    std::vector<double> level_m;
};

}  // namespace talvane

#endif
