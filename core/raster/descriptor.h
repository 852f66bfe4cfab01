// The descriptor beside each raster: six integers giving its lines, columns, bytes per pixel,
// value range and pixel size. Read, checked and written here for every program.
#ifndef TALVANE_CORE_DESCRIPTOR_H
#define TALVANE_CORE_DESCRIPTOR_H

#include <cstdio>
#include <string>

namespace talvane {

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
// past the first one that cannot be read keep their values. A UTF-8 byte order mark at the start
// is skipped. Returns how many were read.
int read_descriptor(std::FILE* in, Descriptor& d);
// Reads an input raster's descriptor from in, opened from path, as read_descriptor does, and
// checks that it gives a size: throws FileError when the stream cannot be read, InputError when it
// does not begin with two integers or either is below 1. Returns how many fields were read, 2 to 6.
// The caller closes in.
int read_checked_descriptor(std::FILE* in, const std::string& path, Descriptor& d);
// Writes the six fields, one per line. False when a write fails.
bool write_descriptor(std::FILE* out, const Descriptor& d);
// The descriptor written beside a result raster: 4-byte pixels whose range is that of a 32-bit
// signed integer, and the mask's pixel size.
Descriptor result_descriptor(int lines, int columns, int pixel_size);

}  // namespace talvane

#endif
