#include "georeference.h"

#include "gdal_availability.h"
#include "gdal_formats.h"

namespace talvane {

std::optional<std::string> georeference_difference(const Georeference& a, const std::string& a_path,
                                                   const Georeference& b, const std::string& b_path)
{
    return gdal_formats("comparing '" + a_path + "'").georeference_difference(a, a_path, b, b_path);
}

PixelIndex pixel_containing(const Georeference& raster, const std::string& raster_path, MapPoint point,
                            const std::string& point_crs)
{
    return gdal_formats("a map point on '" + raster_path + "'").pixel_containing(raster, raster_path, point, point_crs);
}

std::optional<MapPoint> pixel_centre(const Georeference& raster, int line, int column)
{
    if (!raster.geotransform)
        return std::nullopt;
    const std::array<double, 6>& g = *raster.geotransform;
    const double j = column + 0.5, i = line + 0.5;
    return MapPoint{g[0] + j * g[1] + i * g[2], g[3] + j * g[4] + i * g[5]};
}

}  // namespace talvane
