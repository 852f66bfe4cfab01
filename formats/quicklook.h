// A picture of a result to check at a glance: altitudes through a colour map whose lightness
// grows with the altitude, river pixels without a value in grey and the rest transparent, the
// walked path in a colour of its own, a colour bar along the bottom labelled with its two
// altitudes; a PNG, with a world file beside it on a georeferenced grid so that it lies in place
// over the map.
#ifndef TALVANE_FORMATS_QUICKLOOK_H
#define TALVANE_FORMATS_QUICKLOOK_H

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "line_stream.h"
#include "picture.h"

namespace talvane {

class GdalFormats;

// Zeros that take no memory until written, so that holding them costs nothing up front: a
// picture's sums and flags are written only where the river is, and on the threads beside the
// fill. T: a number, whose zero is all bits zero.
template <class T>
class ZeroedCells {
public:
    ZeroedCells() = default;
    // Throws std::bad_alloc when there is no room for them.
    explicit ZeroedCells(std::size_t count) : cells_(static_cast<T*>(std::calloc(count, sizeof(T))))
    {
        if (cells_ == nullptr && count > 0)
            throw std::bad_alloc();
    }
    T& operator[](std::size_t k) { return cells_.get()[k]; }
    const T& operator[](std::size_t k) const { return cells_.get()[k]; }
    const T* data() const { return cells_.get(); }
    T* data() { return cells_.get(); }

private:
    struct Free {
        void operator()(T* cells) const { std::free(cells); }
    };
    std::unique_ptr<T[], Free> cells_;
};


// The colour map: fraction 0 (lowest) to 1 (highest), a cubehelix whose lightness rises steadily.
Rgb altitude_colour(double fraction);
// Neither is ever a colour of the map.
inline constexpr Rgb path_colour = {255, 0, 0};
inline constexpr Rgb unvalued_colour = {160, 160, 160};

// How the walked path is drawn: not at all, a line one picture pixel wide through the centres of
// its pixels, or every picture pixel its pixels cover.
enum class QuicklookPath { none, thin, full };

struct QuicklookBar {
    double lowest_m = 0.0;   // at the bar's left end
    double highest_m = 0.0;  // at its right end
};


// Takes the result's centimetres as they are written, no_value where none is known. A raster whose
// longer side exceeds longest_side is reduced by a whole factor so that it fits; each picture pixel
// then shows the mean of the valued pixels it covers, grey where it covers only river pixels
// without a value, transparent where it covers neither, so a channel one pixel wide still shows. A
// raster much smaller than that is enlarged by a whole factor, each pixel a square, so that it can
// be seen at once.
class Quicklook : public LineSink<std::int32_t> {
public:
    // geotransform: the raster's (see Georeference), for the world file; none writes none. threads:
    // at most this many colour and compress the picture; the file is the same for any number. Takes
    // the memory the picture needs from the start, so that one too large for the machine is told
    // before the work that would fill it. Throws std::invalid_argument when longest_side is below
    // 1, MemoryError naming shown_name (empty: path) and the picture's size when there is not
    // enough memory for it.
    Quicklook(std::string path, int lines, int columns, int longest_side = 2048,
              QuicklookPath path_drawing = QuicklookPath::thin,
              std::optional<std::array<double, 6>> geotransform = std::nullopt, const std::string& shown_name = {},
              int threads = 1);

    int lines() const override { return lines_; }
    int columns() const override { return columns_; }
    int preferred_strip_lines() const override;
    // Strips in any order, one at a time.
    void write(int first_line, int line_count, const std::int32_t* values) override;
    bool writes_in_any_order() const override { return true; }
    // Only the held columns of the strip are looked at: the rest hold no value.
    void write_sparse(int first_line, int line_count, const std::int32_t* values,
                      const std::vector<ColumnRun>& held) override;
    // Writes the PNG and the world file; throws FileError naming the file with the system's reason,
    // MemoryError naming it when there is not enough memory to compress it, InputError without
    // GDAL's module, which draws the labels (see gdal_may_be_available).
    void finish() override;

    // Where the picture pixels of a raster line start, for take().
    std::size_t row_of(int line) const
    {
        return static_cast<std::size_t>(line / factor_) * static_cast<std::size_t>(reduced_columns_);
    }
    // One pixel's altitude in centimetres, a value, at column of the line whose row_of is row: what
    // write() takes of each, one pixel at a time. From one thread at a time, as write();
    // mark_path and mark_unvalued_river may be called from another meanwhile.
    void take(std::size_t row, int column, std::int32_t value)
    {
        add(row + reduced_column_[static_cast<std::size_t>(column)], value);
    }
    // Makes the picture's memory the process's, on a thread beside the work, before the strips are
    // taken on it: a sum read from memory never written maps the system's page of zeros, and
    // writing it then copies that page and clears every processor's record of it, page by page.
    void hold_memory();

    // A pixel of the walked path; at any time before finish().
    void mark_path(int line, int column);
    // A river pixel left without a value; at any time before finish().
    void mark_unvalued_river(int line, int column);
    // The raster's part of the picture, at its scale.
    int raster_lines() const { return reduced_lines_ * enlargement_; }
    int raster_columns() const { return reduced_columns_ * enlargement_; }
    // The whole picture after finish(): the raster, a transparent gap, the bar and its labels below
    // it; wider than the raster where the labels need it.
    int picture_lines() const { return picture_lines_; }
    int picture_columns() const { return picture_columns_; }
    // The altitudes at the bar's two ends: the lowest and highest of the result; none when no
    // pixel has a value.
    std::optional<QuicklookBar> bar() const;
    // After finish(): whether the bar's altitudes are written beside it, which takes a build
    // that draws text.
    bool labelled() const { return labelled_; }
    // Whether finish() writes a world file: the grid is georeferenced.
    bool has_world_file() const { return geotransform_.has_value(); }

private:
    // The mean of picture pixel k's valued pixels, in single precision; precondition: it has one.
    float mean_cm(std::size_t k) const { return static_cast<float>(sum_cm_[k] / valued_[k]); }
    void take_lines(int first_line, int line_count, const std::int32_t* values, const std::vector<ColumnRun>& held);
    void add(std::size_t cell, std::int32_t value)
    {
        sum_cm_[cell] += value;
        ++valued_[cell];
        if (!lowest_cm_ || value < *lowest_cm_)
            lowest_cm_ = value;
        if (!highest_cm_ || value > *highest_cm_)
            highest_cm_ = value;
    }
    // Where the path takes the whole of each of its picture pixels, not a thin line through them.
    bool path_over_whole_pixels() const { return path_drawing_ == QuicklookPath::full || enlargement_ == 1; }
    // The raster's part of the picture from line first to line end.
    void colour_lines(Canvas& canvas, int first, int end) const;
    std::size_t cell(int line, int column) const;

    std::string path_;
    std::string shown_name_;  // in messages: the picture's final name, path_ being its temporary's
    int lines_, columns_;
    int threads_;
    int factor_;       // raster pixels per picture pixel, along each side
    int enlargement_;  // picture pixels per raster pixel, along each side
    int reduced_lines_, reduced_columns_;
    QuicklookPath path_drawing_;
    std::optional<std::array<double, 6>> geotransform_;
    std::vector<std::uint32_t> reduced_column_;  // of each raster column: no division per pixel
    ZeroedCells<std::uint8_t> on_path_;
    ZeroedCells<std::uint8_t> unvalued_river_;
    ZeroedCells<double> sum_cm_;  // of each picture pixel's valued pixels, strips taken in any order
    ZeroedCells<std::uint32_t> valued_;
    std::vector<std::uint8_t> rgba_;  // the picture's memory, taken at the start
    std::optional<std::int32_t> lowest_cm_, highest_cm_;
    int picture_lines_ = 0, picture_columns_ = 0;
    bool labelled_ = false;
};

}  // namespace talvane

#endif
