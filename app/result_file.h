// The result raster written whole or not at all: under a temporary name beside the empty file the
// dataset dialog created, then renamed over it.
#ifndef TALVANE_APP_RESULT_FILE_H
#define TALVANE_APP_RESULT_FILE_H

#include <cstdio>
#include <string>

#include "grid.h"

namespace talvane {

// Writes the result into the file created at path, open as created, and closes it. A regular file
// is replaced in one step once the temporary is complete, so a run ended while writing (a
// signal, the file-size limit) leaves the empty file as it was and no temporary; another file,
// or one whose directory takes no new file, is written in place. On failure nothing is left
// half-written: the temporary or the file is removed, and why is returned; else nothing.
std::string write_result(std::FILE*& created, const std::string& path, Grid<const int> result);

}  // namespace talvane

#endif
