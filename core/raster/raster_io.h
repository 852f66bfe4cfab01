// Raster files: the headerless byte rasters read one line per request, the 32-bit little-endian
// result raster, and the raw formats behind the line-strip source and sink.
#ifndef TALVANE_CORE_RASTER_IO_H
#define TALVANE_CORE_RASTER_IO_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "grid.h"
#include "line_stream.h"

namespace talvane {

// Reads one line of grid.columns bytes per request into each line of the grid, in order.
// Bytes the file lacks leave their pixels as they were. Returns the number of bytes read.
long long load_lines(std::FILE* in, Grid<unsigned char> grid);
// Writes every pixel as a 32-bit little-endian integer, one line per request. False when a write fails.
bool write_lines(std::FILE* out, Grid<const int> grid);
// Closes a file just written to path and nulls its handle. When the writing (written false) or the
// close failed, removes the file, so nothing incomplete is left, and returns why; else nothing.
std::string close_written(std::FILE*& file, bool written, const std::string& path);

// A raw raster of one byte per pixel, line after line, read from its file with plain reads.
class RawByteSource : public LineSource {
public:
    // Throws FileError naming path when the file cannot be opened, or holds fewer bytes than
    // lines * columns (a file longer than that is read as far as the raster goes).
    RawByteSource(const std::string& path, int lines, int columns);
    ~RawByteSource() override;
    RawByteSource(const RawByteSource&) = delete;
    RawByteSource& operator=(const RawByteSource&) = delete;

    int lines() const override { return lines_; }
    int columns() const override { return columns_; }
    int preferred_strip_lines() const override { return 1; }  // a raw file has no layout of its own
    // Strips in order from the first line; from a regular file any strip, from any thread. Throws
    // FileError naming the file when it cannot be read, or ends before the strip does: cut short
    // since it was opened, or a pipe or device that holds too few bytes.
    void read(int first_line, int line_count, std::uint8_t* out) override;
    bool reads_in_any_order() const override { return length_known_; }

private:
    std::string too_short(std::uintmax_t length) const;

    std::string path_;
    int lines_;
    int columns_;
    std::size_t wanted_;
    std::size_t read_ = 0;
    bool length_known_ = false;  // a regular file's, when it was opened
    std::FILE* file_;
};

// A result raster of 32-bit little-endian integers written to a regular file its caller opened
// and closes, each strip at its place with plain writes, so in any order; errors name path.
class RawResultSink : public LineSink<std::int32_t>, public PixelRunWriter<std::int32_t> {
public:
    RawResultSink(std::FILE* out, std::string path, int lines, int columns)
        : out_(out), path_(std::move(path)), lines_(lines), columns_(columns) {}

    int lines() const override { return lines_; }
    int columns() const override { return columns_; }
    int preferred_strip_lines() const override { return 1; }
    void write(int first_line, int line_count, const std::int32_t* values) override;
    // Tells a write that failed unseen; the caller closes the stream.
    void finish() override;
    bool writes_in_any_order() const override { return true; }
    PixelRunWriter<std::int32_t>* pixel_runs() override { return this; }
    void write_pixels(std::uint64_t first_pixel, std::size_t count, const std::int32_t* values) override;

private:
    std::FILE* out_;
    std::string path_;
    int lines_;
    int columns_;
    std::vector<unsigned char> little_endian_;  // the values in the file's byte order, where the machine's differs
};

}  // namespace talvane

#endif
