// River datasets of any shape on disk, and the bytes a result raster holds.
#ifndef TALVANE_TEST_RIVER_FILES_H
#define TALVANE_TEST_RIVER_FILES_H

#include <string>
#include <vector>

#include "grids.h"
#include "process.h"

namespace talvane::test {

// images/rivers/ with the mask m1 and the centerline s1 of these pixels, and their descriptors,
// as the answers river_dataset_answers name them.
void write_river(const TempDir& dir, const Raster<unsigned char>& mask, const Raster<unsigned char>& centerline);
// A result raster of these centimetre values, line by line: 32-bit, least significant byte first.
std::string result_raster(const std::vector<int>& centimetres);

}  // namespace talvane::test

#endif
