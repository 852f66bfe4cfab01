#include "quicklook.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

Quicklook::Quicklook(std::string path, int lines, int columns, int longest_side, const std::string& shown_name)
    : path_(std::move(path)), gdal_(&gdal_formats("the quicklook '" + path_ + "'")), lines_(lines), columns_(columns)
{
    if (longest_side < 1)
        throw std::invalid_argument("a quicklook needs a longest side of at least 1 pixel");
    factor_ = std::max(1, ceil_div(std::max(lines, columns), longest_side));
    reduced_lines_ = ceil_div(lines, factor_);
    reduced_columns_ = ceil_div(columns, factor_);
    constexpr int small_side = 512;
    enlargement_ = std::max(1, std::min(small_side, longest_side) / std::max({1, lines, columns}));
    const std::size_t cells = static_cast<std::size_t>(reduced_lines_) * static_cast<std::size_t>(reduced_columns_);
    const std::size_t picture_bytes =
        static_cast<std::size_t>(picture_lines()) * static_cast<std::size_t>(picture_columns()) * 4;
    try {
        reduced_cm_.assign(cells, std::numeric_limits<float>::quiet_NaN());
        on_path_.assign(cells, 0);
        line_sum_.assign(static_cast<std::size_t>(reduced_columns_), 0.0);
        line_count_.assign(static_cast<std::size_t>(reduced_columns_), 0);
        rgba_.assign(picture_bytes, 0);  // transparent
    } catch (const std::bad_alloc&) {
        const std::size_t bytes = picture_bytes + cells * (sizeof(float) + 1);
        throw MemoryError("not enough memory for the quicklook '" + (shown_name.empty() ? path_ : shown_name) +
                          "', a picture of " + std::to_string(picture_columns()) + " x " +
                          std::to_string(picture_lines()) + " pixels that takes " +
                          std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB");
    }
}

int Quicklook::preferred_strip_lines() const
{
    return std::min(lines_, factor_ * std::max(1, 256 / factor_));
}

int Quicklook::bar_lines() const
{
    return std::max(4, picture_columns() / 32);
}

int Quicklook::bar_gap() const
{
    return std::max(1, bar_lines() / 4);
}

void Quicklook::close_reduced_line()
{
    float* const means = reduced_cm_.data() + static_cast<std::size_t>(open_reduced_line_) * line_sum_.size();
    for (std::size_t j = 0; j < line_sum_.size(); ++j)
        if (line_count_[j] != 0)
            means[j] = static_cast<float>(line_sum_[j] / line_count_[j]);
    std::fill(line_sum_.begin(), line_sum_.end(), 0.0);
    std::fill(line_count_.begin(), line_count_.end(), 0u);
    ++open_reduced_line_;
}

void Quicklook::write(int first_line, int line_count, const std::int32_t* values)
{
    for (int i = first_line; i < first_line + line_count; ++i) {
        if (i / factor_ != open_reduced_line_)
            close_reduced_line();
        const std::int32_t* line = values + static_cast<std::size_t>(i - first_line) * static_cast<std::size_t>(columns_);
        for (int j = 0; j < columns_; ++j) {
            const std::int32_t value = line[j];
            if (value == no_value)
                continue;
            const auto cell = static_cast<std::size_t>(j / factor_);
            line_sum_[cell] += value;
            ++line_count_[cell];
            if (!lowest_cm_ || value < *lowest_cm_)
                lowest_cm_ = value;
            if (!highest_cm_ || value > *highest_cm_)
                highest_cm_ = value;
        }
        if (i == lines_ - 1)
            close_reduced_line();
    }
}

void Quicklook::mark_path(int line, int column)
{
    if (line < 0 || line >= lines_ || column < 0 || column >= columns_)
        return;
    on_path_[static_cast<std::size_t>(line / factor_) * static_cast<std::size_t>(reduced_columns_) +
             static_cast<std::size_t>(column / factor_)] = 1;
}

std::optional<QuicklookBar> Quicklook::bar() const
{
    if (!lowest_cm_)
        return std::nullopt;
    return QuicklookBar{*lowest_cm_ / 100.0, *highest_cm_ / 100.0};
}

void Quicklook::finish()
{
    const int width = picture_columns(), height = picture_lines();
    const auto put = [&](int i, int j, Rgb colour) {
        std::uint8_t* pixel = rgba_.data() + (static_cast<std::size_t>(i) * static_cast<std::size_t>(width) +
                                             static_cast<std::size_t>(j)) * 4;
        pixel[0] = colour[0];
        pixel[1] = colour[1];
        pixel[2] = colour[2];
        pixel[3] = 255;
    };
    const double lowest = lowest_cm_.value_or(0), span = highest_cm_.value_or(0) - lowest;
    const auto reduced_width = static_cast<std::size_t>(reduced_columns_);
    for (int i = 0; i < raster_lines(); ++i)
        for (int j = 0; j < width; ++j) {
            const std::size_t cell = static_cast<std::size_t>(i / enlargement_) * reduced_width +
                                     static_cast<std::size_t>(j / enlargement_);
            if (on_path_[cell] != 0)
                put(i, j, path_colour);
            else if (!std::isnan(reduced_cm_[cell]))
                put(i, j, altitude_colour(span > 0 ? (reduced_cm_[cell] - lowest) / span : 0.5));
        }
    for (int j = 0; j < width; ++j) {
        const Rgb colour = altitude_colour(width > 1 ? static_cast<double>(j) / (width - 1) : 0.5);
        for (int i = raster_lines() + bar_gap(); i < height; ++i)
            put(i, j, colour);
    }

    gdal_->write_png(path_, width, height, rgba_.data());
}

}  // namespace talvane
