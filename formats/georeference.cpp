/*
 * Computes map coordinates from pixel indices with plain arithmetic, so it needs no GDAL.
 */
#include "georeference.h"

namespace talvane {

std::optional<MapPoint> pixel_centre(const Georeference& raster, int line, int column)
{
    if (!raster.geotransform)
        return std::nullopt;
    const std::array<double, 6>& g = *raster.geotransform;
    const double j = column + 0.5, i = line + 0.5;
    return MapPoint{g[0] + j * g[1] + i * g[2], g[3] + j * g[4] + i * g[5]};
}

}  // namespace talvane
