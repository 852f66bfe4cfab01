// Vector layers burned onto a strip of a grid held in memory: every rasterizing of features onto
// pixels goes through here, lines and polygons alike.
#ifndef TALVANE_FORMATS_GDAL_LAYER_BURNING_H
#define TALVANE_FORMATS_GDAL_LAYER_BURNING_H

#include <cstdint>
#include <span>
#include <string>

#include <ogrsf_frmts.h>

#include "georeference.h"

namespace talvane::gdal {

// Throws InputError naming path, the layer and the feature when the feature of layer has a vertex
// whose x or y is not a finite number: burned, it would mark stray pixels after a search across
// the whole grid.
void check_finite_vertices(const OGRFeature& feature, OGRLayer& layer, const std::string& path);

// Sets to value every pixel of lines first_line to first_line + line_count of grid (which has a
// geotransform) that a line of one of layers runs through or whose centre lies inside one of their
// polygons, and every other pixel to 0, into out, line after line. Features in another coordinate
// system are reprojected to the grid's. Throws FileError(failure + GDAL's reason).
void burn_onto_strip(std::span<OGRLayer* const> layers, const Georeference& grid, int first_line, int line_count,
                     std::uint8_t value, std::uint8_t* out, const std::string& failure);

}  // namespace talvane::gdal

#endif
