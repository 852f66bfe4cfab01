// Rasters built from literals, for the tests, the fuzz targets and the benchmarks.
#ifndef TALVANE_TEST_GRIDS_H
#define TALVANE_TEST_GRIDS_H

#include <initializer_list>
#include <vector>

#include "grid.h"

namespace talvane::test {

// A byte raster from lines of digits: "0110" gives 0, 1, 1, 0; any other character gives its code.
Raster<unsigned char> make_bytes(std::initializer_list<const char*> lines);
Raster<unsigned char> make_bytes(const std::vector<const char*>& lines);

}  // namespace talvane::test

#endif
