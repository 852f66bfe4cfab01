// What a run is asked to do with a DEM and with a centerline drawn from the mask: the command
// line's values, and the same settled on the mask's grid.
#ifndef TALVANE_BATCH_DEM_OPTIONS_H
#define TALVANE_BATCH_DEM_OPTIONS_H

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "georeference.h"
#include "network_walk.h"
#include "relief.h"

namespace talvane {

// The moving median's window by default, in pixel sizes: a bridge deck up to 15 pixels long
// leaves no step in the water.
inline constexpr double default_smoothing_pixels = 31.0;
inline constexpr double default_quantile = 0.25;
inline constexpr double default_bump_m = 0.5;
inline constexpr float no_height = std::numeric_limits<float>::quiet_NaN();  // in rasters of metres

struct DemOptions {
    std::string path;   // empty: no DEM
    int band = 1;
    double quantile = default_quantile;  // of the DEM over each cross-section's river pixels
    std::optional<double> smoothing;     // map units (pixel sizes without georeferencing); none: the default
    double bump_m = default_bump_m;      // samples lowered by more are reported, stretch by stretch
    bool start_altitude_given = false;   // the ends' altitudes are held only when given
    bool end_altitude_given = false;
    std::string rem_path;                // Float32 relative elevation; empty: none
    std::string depth_path;              // Float32 water depth on river pixels; empty: none
    std::string rem_picture_path;        // PNG picture of the relative elevation over the DEM's relief; empty: none
    std::optional<double> rem_distance;  // map units from the river; none: everywhere
    SurfaceBeyond rem_surface = SurfaceBeyond::fill;
    int rem_nearest = 8;
};

// The centerline drawn from the mask when none is given.
struct DerivationOptions {
    std::vector<LineColumn> tributaries;
    std::vector<MapPoint> tributaries_xy;  // in the mask's coordinate system
    std::string centerline_out_path;       // the centerline written as a raster like the mask; empty: none
};

}  // namespace talvane

#endif
