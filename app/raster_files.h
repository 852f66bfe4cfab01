// Raster files: the six-integer text descriptor beside each raster, the headerless byte rasters
// read one line per request, and the 32-bit little-endian result raster.
#ifndef TALVANE_RASTER_FILES_H
#define TALVANE_RASTER_FILES_H

#include <cstdio>
#include <stdexcept>
#include <string>

namespace talvane {

constexpr int no_value = -99999;  // altitude unknown, centimetres

// A raster of row pointers; owns nothing. T* const* lets an int** bind to Grid<const int>.
template <class T>
struct Grid {
    T* const* rows = nullptr;
    int lines = 0;
    int columns = 0;
    T& operator()(int i, int j) const { return rows[i][j]; }
    bool contains(int i, int j) const { return i >= 0 && i < lines && j >= 0 && j < columns; }
    bool empty() const { return rows == nullptr; }
    operator Grid<const T>() const { return {rows, lines, columns}; }
};

// A raster file could not be opened, read or written; the message names the file.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The six fields of a descriptor, in file order.
struct Descriptor {
    int lines = 0;
    int columns = 0;
    int pixel_width = 0;  // bytes per pixel
    int min_value = 0;
    int max_value = 0;
    int pixel_size = 0;
};

// Reads up to six integers from the text stream, in layout order, into the fields of d; fields
// past the first one that cannot be read keep their values. Returns how many were read.
int read_descriptor(std::FILE* in, Descriptor& d);
// Writes the six fields, one per line. False when a write fails.
bool write_descriptor(std::FILE* out, const Descriptor& d);
// The descriptor written beside a result raster: 4-byte pixels whose range is that of a 32-bit
// signed integer, and the mask's pixel size.
Descriptor result_descriptor(int lines, int columns, int pixel_size);

// Reads one line of grid.columns bytes per request into each line of the grid, in order.
// Bytes the file lacks leave their pixels as they were. Returns the number of bytes read.
long long load_lines(std::FILE* in, Grid<unsigned char> grid);
// Writes every pixel as a 32-bit little-endian integer, one line per request. False when a write fails.
bool write_lines(std::FILE* out, Grid<const int> grid);
// Closes a file just written to path and nulls its handle. When the writing (written false) or the
// close failed, removes the file, so nothing incomplete is left, and returns why; else nothing.
std::string close_written(std::FILE*& file, bool written, const std::string& path);

}  // namespace talvane

// Loads the mask and the centerline raster at the mask's size and closes both files.
void lecture();
// Writes the result raster and closes it; a failed write or close removes the incomplete file and
// stops the run with status 1.
void save();

#endif
