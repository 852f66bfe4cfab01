/*
 * Finds pixel centres from the affine map and, from their latitudes, the metres one pixel step
 * covers on each line. The ellipsoid is asked for only once a geotransform and a coordinate system
 * are present, so other rasters never need GDAL's module here.
 */
#include "georeference.h"

#include <cmath>

namespace talvane {

std::optional<MapPoint> pixel_centre(const Georeference& raster, int line, int column)
{
    if (!raster.geotransform)
        return std::nullopt;
    const std::array<double, 6>& g = *raster.geotransform;
    const double j = column + 0.5, i = line + 0.5;
    return MapPoint{g[0] + j * g[1] + i * g[2], g[3] + j * g[4] + i * g[5]};
}

std::optional<GroundSteps> ground_steps(const Georeference& raster)
{
    if (!raster.geotransform || raster.crs_wkt.empty())
        return std::nullopt;
    const std::optional<GeographicEllipsoid> ellipsoid = geographic_ellipsoid(raster.crs_wkt);
    if (!ellipsoid)
        return std::nullopt;
    const std::array<double, 6>& g = *raster.geotransform;
    const double e2 = ellipsoid->flattening * (2.0 - ellipsoid->flattening);
    const double unit = ellipsoid->radians_per_unit;
    GroundSteps steps;
    for (int line = 0; line < raster.lines; ++line) {
        // The middle column's latitude stands for the whole line. The geotransform tested above
        // makes the dereference valid.
        const MapPoint centre = *pixel_centre(raster, line, raster.columns / 2);
        const double sine = std::sin(centre.y * unit);
        const double w2 = 1.0 - e2 * sine * sine;
        const double prime_vertical = ellipsoid->semi_major_m / std::sqrt(w2);
        const double meridian = ellipsoid->semi_major_m * (1.0 - e2) / (w2 * std::sqrt(w2));
        const double parallel = prime_vertical * std::cos(centre.y * unit);
        // A step moves both longitude and latitude on a rotated grid.
        steps.along_line.push_back(std::hypot(parallel * g[1], meridian * g[4]) * unit);
        steps.across_lines.push_back(std::hypot(parallel * g[2], meridian * g[5]) * unit);
    }
    return steps;
}

}  // namespace talvane
