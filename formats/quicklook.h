// A picture of a result to check at a glance: altitudes through a colour map whose lightness
// grows with the altitude, pixels without a value transparent, the walked path in a colour of its
// own and a colour bar along the bottom; a PNG written through GDAL.
#ifndef TALVANE_FORMATS_QUICKLOOK_H
#define TALVANE_FORMATS_QUICKLOOK_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "line_stream.h"

namespace talvane {

class GdalFormats;

using Rgb = std::array<std::uint8_t, 3>;

// The colour map: fraction 0 (lowest) to 1 (highest), a cubehelix whose lightness rises steadily.
Rgb altitude_colour(double fraction);
// Never a colour of the map.
inline constexpr Rgb path_colour = {255, 0, 0};

struct QuicklookBar {
    double lowest_m = 0.0;   // at the bar's left end
    double highest_m = 0.0;  // at its right end
};

// Takes the result's centimetres as they are written, no_value where none is known. A raster whose
// longer side exceeds longest_side is reduced by a whole factor so that it fits; each picture pixel
// then shows the mean of the valued pixels it covers and is transparent only when none is valued,
// so a channel one pixel wide still shows. A raster much smaller than that is enlarged by a whole
// factor, each pixel a square, so that it can be seen at once.
class Quicklook : public LineSink<std::int32_t> {
public:
    // Holds all the memory the picture takes from the start, so that one too large for the machine
    // is told before the work that would fill it. Throws std::invalid_argument when longest_side is
    // below 1, InputError without GDAL, MemoryError naming shown_name (empty: path) and the
    // picture's size when there is not enough memory for it.
    Quicklook(std::string path, int lines, int columns, int longest_side = 2048, const std::string& shown_name = {});

    int lines() const override { return lines_; }
    int columns() const override { return columns_; }
    int preferred_strip_lines() const override;
    void write(int first_line, int line_count, const std::int32_t* values) override;
    // Writes the PNG; throws FileError naming the file, with GDAL's message.
    void finish() override;

    // A pixel of the walked path, shown in path_colour; at any time before finish().
    void mark_path(int line, int column);
    // The picture's size: the raster at its scale, a transparent gap and the bar below it.
    int raster_lines() const { return reduced_lines_ * enlargement_; }
    int picture_lines() const { return raster_lines() + bar_gap() + bar_lines(); }
    int picture_columns() const { return reduced_columns_ * enlargement_; }
    // The altitudes at the bar's two ends: the lowest and highest of the result; none when no
    // pixel has a value.
    std::optional<QuicklookBar> bar() const;

private:
    int bar_lines() const;
    int bar_gap() const;
    void close_reduced_line();

    std::string path_;
    const GdalFormats* gdal_;  // which writes the PNG
    int lines_, columns_;
    int factor_;       // raster pixels per picture pixel, along each side
    int enlargement_;  // picture pixels per raster pixel, along each side
    int reduced_lines_, reduced_columns_;
    std::vector<float> reduced_cm_;       // the mean of each picture pixel; NaN where none is valued
    std::vector<std::uint8_t> on_path_;
    std::vector<double> line_sum_;        // the picture line under way
    std::vector<std::uint32_t> line_count_;
    std::vector<std::uint8_t> rgba_;      // the picture, transparent until finish()
    int open_reduced_line_ = 0;
    std::optional<std::int32_t> lowest_cm_, highest_cm_;
};

}  // namespace talvane

#endif
