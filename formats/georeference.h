// Where a raster lies on the ground: its size, the affine map from pixels to map coordinates and
// its coordinate system; the comparison of two inputs and the conversions between a map point and
// a pixel. A raw input has none of this.
#ifndef TALVANE_FORMATS_GEOREFERENCE_H
#define TALVANE_FORMATS_GEOREFERENCE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ground_steps.h"

namespace talvane {

struct Georeference {
    int lines = 0;
    int columns = 0;
    // x = g[0] + column * g[1] + line * g[2], y = g[3] + column * g[4] + line * g[5], at a pixel's
    // upper left corner; none when the file has no georeferencing.
    std::optional<std::array<double, 6>> geotransform;
    std::string crs_wkt;  // empty: no coordinate system
};

// What differs between two inputs (size, then geotransform, then coordinate system), with both
// values, each input named by its path; none when they lie on the same grid in the same system.
// Geotransforms count as the same within a millionth of a pixel.
std::optional<std::string> georeference_difference(const Georeference& a, const std::string& a_path,
                                                   const Georeference& b, const std::string& b_path);

struct MapPoint {
    double x = 0.0;
    double y = 0.0;
};

// A pixel that may lie outside the raster.
struct PixelIndex {
    std::int64_t line = 0;
    std::int64_t column = 0;
};

// The pixel that contains the point (a point on a border belongs to the pixel right of it and
// below it). point_crs: the point's coordinate system in any form GDAL understands ("EPSG:4326"
// takes longitude then latitude); empty: the raster's own. Throws InputError when the
// raster has no geotransform, point_crs cannot be understood or the raster has no coordinate
// system to convert it to, or the point cannot be converted; raster_path names the raster.
PixelIndex pixel_containing(const Georeference& raster, const std::string& raster_path, MapPoint point,
                            const std::string& point_crs = {});

// The centre of a pixel in the raster's coordinate system; none without a geotransform.
std::optional<MapPoint> pixel_centre(const Georeference& raster, int line, int column);

// A point in the raster's coordinate system converted to crs (in any form pixel_containing takes);
// none when crs is not understood, the raster has no coordinate system or the point cannot be converted.
std::optional<MapPoint> point_in_crs(const Georeference& raster, MapPoint point, const std::string& crs);

// The ellipsoid under a geographic coordinate system (longitude and latitude) and its angular
// unit; none for a projected or local one, or an empty one.
struct GeographicEllipsoid {
    double semi_major_m = 0.0;
    double flattening = 0.0;
    double radians_per_unit = 0.0;
};
std::optional<GeographicEllipsoid> geographic_ellipsoid(const std::string& crs_wkt);

// On a raster in longitude and latitude, each line's step lengths in metres along the ground, from
// the ellipsoid's radii at the line's latitude (the meridian's across lines, the prime vertical's
// along them); none on any other raster.
std::optional<GroundSteps> ground_steps(const Georeference& raster);

}  // namespace talvane

#endif
