// What the pictures of a run share: the scale a raster takes on them, a canvas of RGBA pixels,
// the colour bar below the raster labelled with its two ends, and the world file that lays a
// picture in place over the map.
#ifndef TALVANE_FORMATS_PICTURE_H
#define TALVANE_FORMATS_PICTURE_H

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gdal_formats.h"

namespace talvane {

using Rgb = std::array<std::uint8_t, 3>;

// A raster whose longer side exceeds longest_side is reduced by a whole factor so that it fits; a
// raster much smaller than that is enlarged by a whole factor, each pixel a square.
struct PictureScale {
    int factor = 1;       // raster pixels per picture pixel, along each side
    int enlargement = 1;  // picture pixels per raster pixel, along each side
    int reduced_lines = 0;
    int reduced_columns = 0;
    int raster_lines() const { return reduced_lines * enlargement; }
    int raster_columns() const { return reduced_columns * enlargement; }
    // The colour bar below the raster, and the transparent gap above it.
    int bar_lines() const;
    int bar_gap() const;
};
// Throws std::invalid_argument when longest_side is below 1.
PictureScale picture_scale(int lines, int columns, int longest_side);

std::uint8_t colour_channel(double value);  // 0 to 1 as 0 to 255
std::string metres_text(double metres);      // "12.34 m"

// A picture of RGBA pixels, each colour laid over what is there already.
class Canvas {
public:
    // memory: where the pixels lie, transparent, grown only when it is too small.
    Canvas(int width, int height, std::vector<std::uint8_t>& memory);
    const std::uint8_t* data() const { return rgba_.data(); }
    // The same as over(i, j, colour, 255), and quicker; from several threads at once, each on
    // pixels of its own.
    void put(int i, int j, Rgb colour)
    {
        if (i < 0 || i >= height_ || j < 0 || j >= width_)
            return;
        std::uint8_t* pixel =
            rgba_.data() + (static_cast<std::size_t>(i) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(j)) * 4;
        pixel[0] = colour[0];
        pixel[1] = colour[1];
        pixel[2] = colour[2];
        pixel[3] = 255;
    }
    // alpha: 0 leaves the pixel as it is, 255 covers it.
    void over(int i, int j, Rgb colour, int alpha);
    // Text in black with a white rim one pixel wide, so that it reads over any background; its
    // upper left corner at (top, left).
    void text(const TextImage& text, int top, int left);

private:
    int width_, height_;
    std::vector<std::uint8_t>& rgba_;
};

// Where the raster, the bar and its labels lie on a picture: the raster at the top, a transparent
// gap, the bar and the labels of its two ends below it; wider than the raster where the labels
// need it.
class LabelledBar {
public:
    // labels: the texts at the bar's two ends, none for a bar without labels. Drawing them takes a
    // build that draws text; without it the bar has none.
    LabelledBar(const GdalFormats& gdal, const PictureScale& scale,
                const std::optional<std::array<std::string, 2>>& labels);
    int picture_lines() const { return picture_lines_; }
    int picture_columns() const { return picture_columns_; }
    bool labelled() const { return low_ && high_; }
    // The bar across the whole picture, colour(0) at its left end to colour(1) at its right.
    void draw(Canvas& canvas, const std::function<Rgb(double)>& colour) const;

private:
    int bar_lines_ = 0, bar_top_ = 0;
    int picture_lines_ = 0, picture_columns_ = 0;
    std::optional<TextImage> low_, high_;
};

// The world file beside a picture: its name with the extension .pgw.
std::string world_file_path(const std::string& picture_path);
// Writes it for a raster on geotransform shown at scale. Throws FileError naming the file beside
// shown_picture_path (empty: picture_path), the picture's final name when it is written under a
// temporary one.
void write_world_file(const std::string& picture_path, const std::array<double, 6>& geotransform,
                      const PictureScale& scale, const std::string& shown_picture_path = {});

}  // namespace talvane

#endif
