// A picture of RGBA pixels written as a PNG file. Its rows are filtered and compressed in groups on
// several threads: each group a stream of its own, primed with the bytes before it and flushed to a
// byte's end, so that the groups joined read as one stream.
#ifndef TALVANE_FORMATS_PNG_FILE_H
#define TALVANE_FORMATS_PNG_FILE_H

#include <cstdint>
#include <string>

namespace talvane {

// rgba: height rows of width pixels, the top row first, four bytes a pixel; width and height at
// least 1. threads: at most this many compress it; the file is the same for any number. Throws
// FileError naming path with the system's reason, leaving no file there, and MemoryError when
// there is not enough memory to compress it.
void write_png(const std::string& path, int width, int height, const std::uint8_t* rgba, int threads);

}  // namespace talvane

#endif
