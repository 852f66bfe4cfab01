// A long river written as sparse tiled GeoTIFFs a tile at a time: only the tiles it reaches are
// written, so a box of tens of gigapixels takes the river's tiles on disk and one tile in memory.
// For the tests and the benchmarks alike; GDAL's own writer, no test framework.
#ifndef TALVANE_TEST_GIS_LONG_RIVER_H
#define TALVANE_TEST_GIS_LONG_RIVER_H

#include <string>

#include "river_generator.h"

namespace talvane::test {

// The mask and the centerline, bytes in tiles of tile_side, DEFLATE, on a grid of 10 m pixels in
// ETRS89 / LAEA Europe. Throws std::runtime_error naming the file GDAL cannot write.
void write_long_river(const LongRiver& river, const std::string& mask_path, const std::string& centerline_path,
                      int tile_side = 512);

}  // namespace talvane::test

#endif
