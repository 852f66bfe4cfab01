// Rasters read and written a strip of whole lines at a time, from the top line down, so that no
// file format needs a whole raster in memory and every format plugs into the same computation.
#ifndef TALVANE_CORE_LINE_STREAM_H
#define TALVANE_CORE_LINE_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvane {

// Columns [first, first + count) of a strip.
struct ColumnRun {
    int first = 0;
    int count = 0;
    friend bool operator==(const ColumnRun&, const ColumnRun&) = default;
};

// An input raster of bytes. Strips are requested in order, each starting where the one before
// ended, unless it reads in any order. A raw file yields its bytes as they are; another format
// yields 1 where its value counts (exactly 1, and not the band's nodata) and 0 elsewhere.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual int lines() const = 0;
    virtual int columns() const = 0;
    // Lines per strip that suit the file's layout (its strip or block height), at least 1.
    virtual int preferred_strip_lines() const = 0;
    // Fills out with line_count whole lines from first_line, line after line (line_count *
    // columns() bytes). Throws std::runtime_error naming the file when it cannot be read.
    virtual void read(int first_line, int line_count, std::uint8_t* out) = 0;
    // Whether read may be asked for any strip, in any order, from several threads at once.
    virtual bool reads_in_any_order() const { return false; }
    // As read, but the columns of the runs returned are left in out as they were, over every line
    // of the strip: the file holds nothing there (blocks never written, or said to hold no value),
    // so nothing there counts. The runs are in order and apart.
    virtual std::vector<ColumnRun> read_sparse(int first_line, int line_count, std::uint8_t* out)
    {
        read(first_line, line_count, out);
        return {};
    }
    // About the share of the raster that the file holds anything in, as far as the file tells it
    // without being read: 1 unless it leaves blocks out.
    virtual double held_share() const { return 1.0; }
};

// A raster file written where it lies: any run of pixels, at any time, from one thread.
template <class T>
class PixelRunWriter {
public:
    virtual ~PixelRunWriter() = default;
    // Writes count values from pixel first_pixel (line * columns + column) on. Throws as
    // LineSink::write does.
    virtual void write_pixels(std::uint64_t first_pixel, std::size_t count, const T* values) = 0;
    // The pixels of one of the file's pages (4096 bytes).
    virtual std::uint64_t page_pixels() const { return 4096 / sizeof(T); }
};

// An output raster of T, written in order from the top line down unless it writes in any order.
template <class T>
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual int lines() const = 0;
    virtual int columns() const = 0;
    virtual int preferred_strip_lines() const = 0;
    // Writes line_count whole lines from first_line (line_count * columns() values).
    // Throws std::runtime_error naming the file when it cannot be written.
    virtual void write(int first_line, int line_count, const T* values) = 0;
    // Completes the file (flushes, closes); throws as write does. Nothing is complete before.
    virtual void finish() = 0;
    // Whether write may be given the strips in any order (one at a time, from any one thread).
    virtual bool writes_in_any_order() const { return false; }
    // The same file, written run by run of pixels where it can be; none where it cannot.
    virtual PixelRunWriter<T>* pixel_runs() { return nullptr; }
    // The height of the blocks of a file whose strips may be parts of its preferred ones, each
    // within a row of blocks: the file keeps a row until its last line is written. 0: whole strips.
    virtual int part_strip_lines() const { return 0; }
    // The width of the blocks of a file that reads a block never written as holding no value, so
    // that write_sparse may leave such blocks out; 0 for a file that cannot.
    virtual int sparse_block_columns() const { return 0; }
    // As write, where every block of the strip outside the runs of held columns (whole blocks of
    // sparse_block_columns(), but for the raster's last) holds no value: only those are written.
    virtual void write_sparse(int first_line, int line_count, const T* values, const std::vector<ColumnRun>& held)
    {
        (void)held;
        write(first_line, line_count, values);
    }
};

}  // namespace talvane

#endif
