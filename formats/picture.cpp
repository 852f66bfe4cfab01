/*
 * Sizes a raster for a picture, blends colours and text into RGBA pixels, lays out the colour bar
 * below the raster and writes the world file. Control starts at picture_scale, whose result gives
 * LabelledBar its measurements; the canvas then has to be as large as LabelledBar reports before
 * draw is called on it. The pixels lie in a vector the caller owns, so it must outlive the canvas.
 */
#include "picture.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "errors.h"

namespace talvane {

namespace {

// The sum is taken in 64 bits because a + b - 1 can pass the range of int. b must be above 0; 5000
// over 2048 gives 3.
int ceil_div(int a, int b)
{
    return static_cast<int>((static_cast<long long>(a) + b - 1) / b);
}

}  // namespace

PictureScale picture_scale(int lines, int columns, int longest_side)
{
    if (longest_side < 1)
        throw std::invalid_argument("a quicklook needs a longest side of at least 1 pixel");
    PictureScale scale;
    scale.factor = std::max(1, ceil_div(std::max(lines, columns), longest_side));
    scale.reduced_lines = ceil_div(lines, scale.factor);
    scale.reduced_columns = ceil_div(columns, scale.factor);
    constexpr int small_side = 512;
    // The division rounds down: 100 columns with a longest side of 2048 give 512 / 100 = 5, while
    // 257 columns stay at 1. A raster that was reduced is longer than longest_side, so factor and
    // enlargement are not both above 1. The 1 in the inner max avoids dividing by zero.
    scale.enlargement = std::max(1, std::min(small_side, longest_side) / std::max({1, lines, columns}));
    return scale;
}

std::uint8_t colour_channel(double value)
{
    return static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(value, 0.0, 1.0)));
}

std::string metres_text(double metres)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f m", metres);
    return text;
}

int PictureScale::bar_lines() const
{
    return std::max(4, raster_columns() / 32);
}

int PictureScale::bar_gap() const
{
    return std::max(1, bar_lines() / 4);
}

Canvas::Canvas(int width, int height, std::vector<std::uint8_t>& memory) : width_(width), height_(height), rgba_(memory)
{
    rgba_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

void Canvas::over(int i, int j, Rgb colour, int alpha)
{
    if (i < 0 || i >= height_ || j < 0 || j >= width_ || alpha == 0)
        return;
    std::uint8_t* pixel =
        rgba_.data() + (static_cast<std::size_t>(i) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(j)) * 4;
    // Colours are stored without alpha multiplied in, hence the division by out, which is above 0
    // because alpha 0 has returned already. Black at alpha 128 over opaque white leaves 127.
    const double a = alpha / 255.0, below = pixel[3] / 255.0 * (1.0 - a), out = a + below;
    for (int c = 0; c < 3; ++c)
        pixel[c] = static_cast<std::uint8_t>(std::lround((colour[static_cast<std::size_t>(c)] * a + pixel[c] * below) / out));
    pixel[3] = static_cast<std::uint8_t>(std::lround(255.0 * out));
}

void Canvas::text(const TextImage& text, int top, int left)
{
    const auto coverage = [&](int i, int j) -> int {
        if (i < 0 || i >= text.height || j < 0 || j >= text.width)
            return 0;
        return text.coverage[static_cast<std::size_t>(i) * static_cast<std::size_t>(text.width) +
                             static_cast<std::size_t>(j)];
    };
    // The loops go one pixel past the text on each side, where the rim lies; coverage gives 0
    // there.
    for (int i = -1; i <= text.height; ++i)
        for (int j = -1; j <= text.width; ++j) {
            int rim = 0;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj)
                    rim = std::max(rim, coverage(i + di, j + dj));
            // White goes first, at the strongest coverage among the pixel and its eight
            // neighbours; in the other order it would hide the black.
            over(top + i, left + j, {255, 255, 255}, rim);
            over(top + i, left + j, {0, 0, 0}, coverage(i, j));
        }
}

LabelledBar::LabelledBar(const GdalFormats& gdal, const PictureScale& scale,
                         const std::optional<std::array<std::string, 2>>& labels)
{
    // The bar and its labels in a size that grows with the picture.
    bar_lines_ = scale.bar_lines();
    if (labels) {
        const double size = std::clamp(scale.raster_columns() / 32, 12, 28);
        low_ = gdal.draw_text((*labels)[0], size);
        high_ = gdal.draw_text((*labels)[1], size);
    }
    // With only one text drawn, both are dropped, so the layout has two labels or none.
    if (!labelled()) {
        low_.reset();
        high_.reset();
    }
    int label_lines = 0;
    picture_columns_ = scale.raster_columns();
    if (labelled()) {
        label_lines = std::max(low_->height, high_->height) + 3;  // the rims and a line between
        // Even at the narrowest, label_lines + 2 columns stay between the two texts.
        picture_columns_ = std::max(picture_columns_, low_->width + high_->width + 4 + label_lines);
    }
    bar_top_ = scale.raster_lines() + scale.bar_gap();
    picture_lines_ = bar_top_ + bar_lines_ + label_lines;
}

void LabelledBar::draw(Canvas& canvas, const std::function<Rgb(double)>& colour) const
{
    for (int j = 0; j < picture_columns_; ++j) {
        const Rgb c = colour(picture_columns_ > 1 ? static_cast<double>(j) / (picture_columns_ - 1) : 0.5);
        for (int i = bar_top_; i < bar_top_ + bar_lines_; ++i)
            canvas.put(i, j, c);
    }
    if (labelled()) {
        // The rim starts one line above top, which leaves one line free under the bar.
        const int top = bar_top_ + bar_lines_ + 2;
        canvas.text(*low_, top, 1);
        canvas.text(*high_, top, picture_columns_ - 1 - high_->width);
    }
}

std::string world_file_path(const std::string& picture_path)
{
    return std::filesystem::path(picture_path).replace_extension(".pgw").string();
}

void write_world_file(const std::string& picture_path, const std::array<double, 6>& g, const PictureScale& scale,
                      const std::string& shown_picture_path)
{
    // A picture pixel covers factor / enlargement raster pixels along each side; the file gives
    // its size along the columns and the lines, then the centre of the upper left one.
    const std::string world_path = world_file_path(picture_path);
    const std::string shown = world_file_path(shown_picture_path.empty() ? picture_path : shown_picture_path);
    const double ratio = static_cast<double>(scale.factor) / scale.enlargement;
    const double a = g[1] * ratio, d = g[4] * ratio, b = g[2] * ratio, e = g[5] * ratio;
    // With square pixels of 10 m and a ratio of 3, a is 30 and the first centre lies 15 m right of
    // the corner.
    const double values[6] = {a, d, b, e, g[0] + (a + b) / 2.0, g[3] + (d + e) / 2.0};
    std::string text;
    for (const double value : values) {
        char number[64];
        // Gives the shortest digits that read back as the same double, with a point in any locale.
        const auto written = std::to_chars(number, number + sizeof number, value);
        text.append(number, written.ptr);
        text += '\n';
    }
    std::FILE* const file = std::fopen(world_path.c_str(), "w");
    if (file == nullptr)
        throw FileError("cannot write '" + shown + "': " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept because fclose may change errno. The file is closed even after a failed write, and
    // closing can itself fail when buffered bytes are flushed.
    const int write_error = errno;
    if (std::fclose(file) != 0 || !written)
        throw FileError("cannot write '" + shown + "': " + std::strerror(written ? errno : write_error));
}

}  // namespace talvane
