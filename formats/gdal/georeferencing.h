// Georeferences compared and told in words: for inputs compared with one another and outputs read
// back.
#ifndef TALVANE_FORMATS_GDAL_GEOREFERENCING_H
#define TALVANE_FORMATS_GDAL_GEOREFERENCING_H

#include <array>
#include <optional>
#include <string>

#include "georeference.h"

namespace talvane::gdal {

// Geotransforms count as the same within a millionth of a pixel.
bool same_geotransform(const std::optional<std::array<double, 6>>& a, const std::optional<std::array<double, 6>>& b);
// Whether GDAL takes the two systems, given as WKT, for the same; two empty ones are.
bool same_crs(const std::string& a, const std::string& b);

// Whether the system, as WKT, lies on the earth: a geographic, projected or geocentric one, not
// a local plane (what some formats write for a raster that has no system).
bool places_on_the_earth(const std::string& crs_wkt);

// "origin (499995, 175), pixel size 10 x -10", with the rotation when there is one; "none".
std::string geotransform_text(const std::optional<std::array<double, 6>>& g);
// "EPSG:32631 (WGS 84 / UTM zone 31N)"; "none" for an empty one.
std::string crs_description(const std::string& crs_wkt);

}  // namespace talvane::gdal

#endif
