// A DEM read onto the river mask's grid: resampled there when it lies on another grid or in
// another coordinate system, its nodata turned to NaN; and the hillshade a picture lays under it.
#ifndef TALVANE_FORMATS_DEM_READING_H
#define TALVANE_FORMATS_DEM_READING_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "georeference.h"
#include "grid.h"

namespace talvane {

struct DemReading {
    // What set the DEM's grid apart from the mask's, when it was resampled; none when it lay on it.
    std::optional<std::string> resampled_because;
};

struct DemOnGrid {
    Raster<float> metres;  // NaN where the DEM has no value
    DemReading reading;
};

// Band band of the DEM at path on grid: read as it is when it lies on grid, else resampled
// bilinearly by GDAL's warper into grid's coordinate system; the band's scale and offset applied. A grid without geotransform takes a
// DEM of its size as it is. Throws FileError naming the file when GDAL cannot open or read it,
// InputError when it has no such band, or it cannot be brought onto grid (no georeferencing, or
// another size on a grid without geotransform).
DemOnGrid read_dem(const std::string& path, int band, const Georeference& grid);

// What read_dem checks before it reads: throws as it does, and tells whether it would resample.
DemReading check_dem(const std::string& path, int band, const Georeference& grid);

// The shade of the relief lit from the north-west, 1 (dark) to 255, 0 where the DEM has no value;
// z in the grid's map units per metre of altitude taken as 1.
std::vector<std::uint8_t> hillshade(const Raster<float>& dem, const Georeference& grid);

}  // namespace talvane

#endif
