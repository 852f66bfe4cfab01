#include "quicklook.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <stdexcept>

#include "errors.h"
#include "gdal_availability.h"
#include "gdal_formats.h"
#include "grid.h"

namespace talvane {

namespace {

std::uint8_t channel(double value)
{
    return static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(value, 0.0, 1.0)));
}

int ceil_div(int a, int b)
{
    return static_cast<int>((static_cast<long long>(a) + b - 1) / b);
}

std::string metres_text(double metres)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f m", metres);
    return text;
}

// A picture of RGBA pixels, each colour laid over what is there already.
class Canvas {
public:
    // memory: where the pixels lie, transparent, grown only when it is too small.
    Canvas(int width, int height, std::vector<std::uint8_t>& memory) : width_(width), height_(height), rgba_(memory)
    {
        rgba_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    }
    const std::uint8_t* data() const { return rgba_.data(); }

    void put(int i, int j, Rgb colour) { over(i, j, colour, 255); }
    // alpha: 0 leaves the pixel as it is, 255 covers it.
    void over(int i, int j, Rgb colour, int alpha)
    {
        if (i < 0 || i >= height_ || j < 0 || j >= width_ || alpha == 0)
            return;
        std::uint8_t* pixel = rgba_.data() + (static_cast<std::size_t>(i) * static_cast<std::size_t>(width_) +
                                              static_cast<std::size_t>(j)) * 4;
        const double a = alpha / 255.0, below = pixel[3] / 255.0 * (1.0 - a), out = a + below;
        for (int c = 0; c < 3; ++c)
            pixel[c] = static_cast<std::uint8_t>(std::lround((colour[static_cast<std::size_t>(c)] * a + pixel[c] * below) / out));
        pixel[3] = static_cast<std::uint8_t>(std::lround(255.0 * out));
    }
    // Text in black with a white rim one pixel wide, so that it reads over any background; its
    // upper left corner at (top, left).
    void text(const TextImage& text, int top, int left)
    {
        const auto coverage = [&](int i, int j) -> int {
            if (i < 0 || i >= text.height || j < 0 || j >= text.width)
                return 0;
            return text.coverage[static_cast<std::size_t>(i) * static_cast<std::size_t>(text.width) +
                                 static_cast<std::size_t>(j)];
        };
        for (int i = -1; i <= text.height; ++i)
            for (int j = -1; j <= text.width; ++j) {
                int rim = 0;
                for (int di = -1; di <= 1; ++di)
                    for (int dj = -1; dj <= 1; ++dj)
                        rim = std::max(rim, coverage(i + di, j + dj));
                over(top + i, left + j, {255, 255, 255}, rim);
                over(top + i, left + j, {0, 0, 0}, coverage(i, j));
            }
    }

private:
    int width_, height_;
    std::vector<std::uint8_t>& rgba_;
};

// The path one picture pixel wide through the centres of its pixels, joining each pixel to its
// neighbours on the path; a diagonal only where no pixel beside both already joins them.
// on_path: a flag per raster pixel, each enlargement picture pixels wide.
void draw_thin_path(Canvas& canvas, const std::vector<std::uint8_t>& on_path, int lines, int columns, int enlargement)
{
    const auto at = [&](int i, int j) {
        return i >= 0 && i < lines && j >= 0 && j < columns &&
               on_path[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j)] != 0;
    };
    constexpr int steps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
    const int e = enlargement;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            if (!at(i, j))
                continue;
            const int centre_i = i * e + e / 2, centre_j = j * e + e / 2;
            canvas.put(centre_i, centre_j, path_colour);
            for (const auto& [di, dj] : steps) {
                if (!at(i + di, j + dj) || (di != 0 && dj != 0 && (at(i + di, j) || at(i, j + dj))))
                    continue;
                for (int t = 1; t < e; ++t)
                    canvas.put(centre_i + di * t, centre_j + dj * t, path_colour);
            }
        }
}

}  // namespace

Rgb altitude_colour(double fraction)
{
    // Cubehelix (start 0.5, -1.5 rotations, hue 1.2), its darkest and lightest ends left out so
    // that every altitude stands out from black and white backgrounds.
    const double lightness = 0.15 + 0.75 * std::clamp(fraction, 0.0, 1.0);
    const double angle = 2.0 * std::numbers::pi * (0.5 / 3.0 - 1.5 * lightness);
    const double amplitude = 1.2 * lightness * (1.0 - lightness) / 2.0;
    const double c = std::cos(angle), s = std::sin(angle);
    return {channel(lightness + amplitude * (-0.14861 * c + 1.78277 * s)),
            channel(lightness + amplitude * (-0.29227 * c - 0.90649 * s)),
            channel(lightness + amplitude * (1.97294 * c))};
}

std::string world_file_path(const std::string& picture_path)
{
    return std::filesystem::path(picture_path).replace_extension(".pgw").string();
}

Quicklook::Quicklook(std::string path, int lines, int columns, int longest_side, QuicklookPath path_drawing,
                     std::optional<std::array<double, 6>> geotransform, const std::string& shown_name)
    : path_(std::move(path)), gdal_(&gdal_formats("the quicklook '" + path_ + "'")), lines_(lines), columns_(columns),
      path_drawing_(path_drawing), geotransform_(geotransform)
{
    if (longest_side < 1)
        throw std::invalid_argument("a quicklook needs a longest side of at least 1 pixel");
    factor_ = std::max(1, ceil_div(std::max(lines, columns), longest_side));
    reduced_lines_ = ceil_div(lines, factor_);
    reduced_columns_ = ceil_div(columns, factor_);
    constexpr int small_side = 512;
    enlargement_ = std::max(1, std::min(small_side, longest_side) / std::max({1, lines, columns}));
    const std::size_t cells = static_cast<std::size_t>(reduced_lines_) * static_cast<std::size_t>(reduced_columns_);
    // The picture below its labels, which are known only once drawn; they take a few lines more.
    const int least_lines = raster_lines() + bar_gap() + bar_lines();
    const std::size_t picture_bytes =
        static_cast<std::size_t>(least_lines) * static_cast<std::size_t>(raster_columns()) * 4;
    try {
        on_path_.assign(cells, 0);
        unvalued_river_.assign(cells, 0);
        sum_cm_.assign(cells, 0.0);
        valued_.assign(cells, 0);
        // Room for the labels' lines too, so that the picture is not moved when they are drawn.
        constexpr int label_room = 48;
        rgba_.reserve(picture_bytes + static_cast<std::size_t>(label_room) * static_cast<std::size_t>(raster_columns()) * 4);
        rgba_.assign(picture_bytes, 0);  // touched, so that it is the process's
    } catch (const std::bad_alloc&) {
        const std::size_t bytes = picture_bytes + cells * (sizeof(double) + sizeof(std::uint32_t) + 2);
        throw MemoryError("not enough memory for the quicklook '" + (shown_name.empty() ? path_ : shown_name) +
                          "', a picture of " + std::to_string(raster_columns()) + " x " + std::to_string(least_lines) +
                          " pixels or more that takes " + std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB");
    }
}

int Quicklook::preferred_strip_lines() const
{
    return std::min(lines_, factor_ * std::max(1, 256 / factor_));
}

int Quicklook::bar_lines() const
{
    return std::max(4, raster_columns() / 32);
}

int Quicklook::bar_gap() const
{
    return std::max(1, bar_lines() / 4);
}

std::size_t Quicklook::cell(int line, int column) const
{
    return static_cast<std::size_t>(line / factor_) * static_cast<std::size_t>(reduced_columns_) +
           static_cast<std::size_t>(column / factor_);
}

void Quicklook::write(int first_line, int line_count, const std::int32_t* values)
{
    take_lines(first_line, line_count, values, {{0, columns_}});
}

void Quicklook::write_sparse(int first_line, int line_count, const std::int32_t* values,
                             const std::vector<ColumnRun>& held)
{
    take_lines(first_line, line_count, values, held);
}

// The sums are of whole centimetres, exact in any order.
void Quicklook::take_lines(int first_line, int line_count, const std::int32_t* values, const std::vector<ColumnRun>& held)
{
    for (int i = first_line; i < first_line + line_count; ++i) {
        const std::int32_t* line = values + static_cast<std::size_t>(i - first_line) * static_cast<std::size_t>(columns_);
        double* const sums = sum_cm_.data() + static_cast<std::size_t>(i / factor_) * static_cast<std::size_t>(reduced_columns_);
        std::uint32_t* const counts = valued_.data() + (sums - sum_cm_.data());
        for (const ColumnRun& run : held)
            for (int j = run.first; j < run.first + run.count; ++j) {
                const std::int32_t value = line[j];
                if (value == no_value)
                    continue;
                const auto reduced = static_cast<std::size_t>(j / factor_);
                sums[reduced] += value;
                ++counts[reduced];
                if (!lowest_cm_ || value < *lowest_cm_)
                    lowest_cm_ = value;
                if (!highest_cm_ || value > *highest_cm_)
                    highest_cm_ = value;
            }
    }
}

void Quicklook::mark_path(int line, int column)
{
    if (path_drawing_ != QuicklookPath::none && line >= 0 && line < lines_ && column >= 0 && column < columns_)
        on_path_[cell(line, column)] = 1;
}

void Quicklook::mark_unvalued_river(int line, int column)
{
    if (line >= 0 && line < lines_ && column >= 0 && column < columns_)
        unvalued_river_[cell(line, column)] = 1;
}

std::optional<QuicklookBar> Quicklook::bar() const
{
    if (!lowest_cm_)
        return std::nullopt;
    return QuicklookBar{*lowest_cm_ / 100.0, *highest_cm_ / 100.0};
}

void Quicklook::finish()
{
    // The bar's labels, in a size that grows with the picture.
    std::optional<TextImage> lowest_label, highest_label;
    if (const auto altitudes = bar()) {
        const double size = std::clamp(raster_columns() / 32, 12, 28);
        lowest_label = gdal_->draw_text(metres_text(altitudes->lowest_m), size);
        highest_label = gdal_->draw_text(metres_text(altitudes->highest_m), size);
    }
    labelled_ = lowest_label && highest_label;
    int label_lines = 0;
    picture_columns_ = raster_columns();
    if (labelled_) {
        label_lines = std::max(lowest_label->height, highest_label->height) + 3;  // the rims and a line between
        picture_columns_ = std::max(picture_columns_, lowest_label->width + highest_label->width + 4 + label_lines);
    }
    const int bar_top = raster_lines() + bar_gap();
    picture_lines_ = bar_top + bar_lines() + label_lines;

    Canvas canvas(picture_columns_, picture_lines_, rgba_);
    const double lowest = lowest_cm_.value_or(0), span = highest_cm_.value_or(0) - lowest;
    const auto reduced_width = static_cast<std::size_t>(reduced_columns_);
    const int e = enlargement_;
    const bool path_over_whole_pixels = path_drawing_ == QuicklookPath::full || e == 1;
    for (int i = 0; i < raster_lines(); ++i)
        for (int j = 0; j < raster_columns(); ++j) {
            const std::size_t k = static_cast<std::size_t>(i / e) * reduced_width + static_cast<std::size_t>(j / e);
            if (on_path_[k] != 0 && path_over_whole_pixels)
                canvas.put(i, j, path_colour);
            else if (valued_[k] != 0)
                canvas.put(i, j, altitude_colour(span > 0 ? (mean_cm(k) - lowest) / span : 0.5));
            else if (unvalued_river_[k] != 0)
                canvas.put(i, j, unvalued_colour);
        }
    if (!path_over_whole_pixels)
        draw_thin_path(canvas, on_path_, reduced_lines_, reduced_columns_, e);
    for (int j = 0; j < picture_columns_; ++j) {
        const Rgb colour = altitude_colour(picture_columns_ > 1 ? static_cast<double>(j) / (picture_columns_ - 1) : 0.5);
        for (int i = bar_top; i < bar_top + bar_lines(); ++i)
            canvas.put(i, j, colour);
    }
    if (labelled_) {
        const int top = bar_top + bar_lines() + 2;
        canvas.text(*lowest_label, top, 1);
        canvas.text(*highest_label, top, picture_columns_ - 1 - highest_label->width);
    }

    if (geotransform_)
        write_world_file(world_file_path(path_));
    gdal_->write_png(path_, picture_columns_, picture_lines_, canvas.data());
}

void Quicklook::write_world_file(const std::string& world_path) const
{
    // A picture pixel covers factor / enlargement raster pixels along each side; the file gives
    // its size along the columns and the lines, then the centre of the upper left one.
    const std::array<double, 6>& g = *geotransform_;
    const double scale = static_cast<double>(factor_) / enlargement_;
    const double a = g[1] * scale, d = g[4] * scale, b = g[2] * scale, e = g[5] * scale;
    const double values[6] = {a, d, b, e, g[0] + (a + b) / 2.0, g[3] + (d + e) / 2.0};
    std::string text;
    for (const double value : values) {
        char number[64];
        const auto written = std::to_chars(number, number + sizeof number, value);
        text.append(number, written.ptr);
        text += '\n';
    }
    std::FILE* const file = std::fopen(world_path.c_str(), "w");
    if (file == nullptr)
        throw FileError("cannot write '" + world_path + "': " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int write_error = errno;
    if (std::fclose(file) != 0 || !written)
        throw FileError("cannot write '" + world_path + "': " + std::strerror(written ? errno : write_error));
}

}  // namespace talvane
