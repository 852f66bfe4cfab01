/*
 * Gathers a raster's values into cells of factor_ by factor_ pixels and draws them as a PNG with a
 * colour bar. The write calls feed a sum and a count per cell and the mark calls set flags per
 * cell; no pixel is coloured until finish. That lays out the picture, colours each cell by its
 * mean, adds the path and the bar, then writes the world file, if there is a geotransform, and the
 * PNG. It therefore has to follow the last write and mark.
 */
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
#include "on_threads.h"
#include "picture.h"
#include "png_file.h"

namespace talvane {

namespace {

// The path one picture pixel wide through the centres of its pixels, joining each pixel to its
// neighbours on the path; a diagonal only where no pixel beside both already joins them.
// on_path: a flag per raster pixel, each enlargement picture pixels wide.
void draw_thin_path(Canvas& canvas, const std::uint8_t* on_path, int lines, int columns, int enlargement)
{
    // False outside the raster, so the neighbour tests below need no special case at the edges.
    const auto at = [&](int i, int j) {
        return i >= 0 && i < lines && j >= 0 && j < columns &&
               on_path[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j)] != 0;
    };
    // Half of the eight neighbours: the other four links are drawn when the loop stands on the
    // pixel at their other end.
    constexpr int steps[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
    const int e = enlargement;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            if (!at(i, j))
                continue;
            const int centre_i = i * e + e / 2, centre_j = j * e + e / 2;
            canvas.put(centre_i, centre_j, path_colour);
            for (const auto& [di, dj] : steps) {
                // A diagonal is skipped when either pixel at its corner is on the path, since the
                // two are then already joined through it and the line would thicken.
                if (!at(i + di, j + dj) || (di != 0 && dj != 0 && (at(i + di, j) || at(i, j + dj))))
                    continue;
                // Both end centres are drawn by their own pixels, so only the e - 1 pixels between
                // them are left; at an enlargement of 1 there are none.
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
    // At fraction 0.5 the lightness is 0.525. It sets the turn through the hues as well as the
    // brightness, so both move along with altitude.
    const double angle = 2.0 * std::numbers::pi * (0.5 / 3.0 - 1.5 * lightness);
    // Colour strength shrinks towards black and white, where there is little room for it; at
    // lightness 0.5 it is 0.15. A channel that still leaves 0 to 1 is clamped by colour_channel.
    const double amplitude = 1.2 * lightness * (1.0 - lightness) / 2.0;
    const double c = std::cos(angle), s = std::sin(angle);
    return {colour_channel(lightness + amplitude * (-0.14861 * c + 1.78277 * s)),
            colour_channel(lightness + amplitude * (-0.29227 * c - 0.90649 * s)),
            colour_channel(lightness + amplitude * (1.97294 * c))};
}

// The cell arrays and the picture's buffer are obtained here, so that a lack of memory for them
// shows before any value is taken. shown_name_ reads the member path_, as the parameter has been
// moved from; path_ must stay declared ahead of it.
Quicklook::Quicklook(std::string path, int lines, int columns, int longest_side, QuicklookPath path_drawing,
                     std::optional<std::array<double, 6>> geotransform, const std::string& shown_name, int threads)
    : path_(std::move(path)), shown_name_(shown_name.empty() ? path_ : shown_name),
      lines_(lines), columns_(columns),
      threads_(std::max(1, threads)),
      path_drawing_(path_drawing), geotransform_(geotransform)
{
    const PictureScale scale = picture_scale(lines, columns, longest_side);
    factor_ = scale.factor;
    enlargement_ = scale.enlargement;
    reduced_lines_ = scale.reduced_lines;
    reduced_columns_ = scale.reduced_columns;
    const std::size_t cells = static_cast<std::size_t>(reduced_lines_) * static_cast<std::size_t>(reduced_columns_);
    // The picture below its labels, which are known only once drawn; they take a few lines more.
    const int least_lines = raster_lines() + scale.bar_gap() + scale.bar_lines();
    const std::size_t picture_bytes =
        static_cast<std::size_t>(least_lines) * static_cast<std::size_t>(raster_columns()) * 4;
    try {
        reduced_column_.resize(static_cast<std::size_t>(columns));
        // A table spares a division for each value: with a factor of 3, columns 0 to 2 go to cell
        // column 0 and 3 to 5 to 1.
        for (int j = 0; j < columns; ++j)
            reduced_column_[static_cast<std::size_t>(j)] = static_cast<std::uint32_t>(j / factor_);
        on_path_ = ZeroedCells<std::uint8_t>(cells);
        unvalued_river_ = ZeroedCells<std::uint8_t>(cells);
        sum_cm_ = ZeroedCells<double>(cells);
        valued_ = ZeroedCells<std::uint32_t>(cells);
        // Room for the labels' lines too, so that the picture is not moved when they are drawn.
        constexpr int label_room = 48;
        rgba_.reserve(picture_bytes + static_cast<std::size_t>(label_room) * static_cast<std::size_t>(raster_columns()) * 4);
    } catch (const std::bad_alloc&) {
        // The 2 stands for the two flag bytes of a cell; the total is rounded up to whole MiB.
        const std::size_t bytes = picture_bytes + cells * (sizeof(double) + sizeof(std::uint32_t) + 2);
        throw MemoryError("not enough memory for the quicklook '" + shown_name_ +
                          "', a picture of " + std::to_string(raster_columns()) + " x " + std::to_string(least_lines) +
                          " pixels or more that takes " + std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB");
    }
}

int Quicklook::preferred_strip_lines() const
{
    // A multiple of factor_, so that strips starting on a cell's first line do not split a row of
    // cells: 255 lines at a factor of 3, 300 at a factor of 300. The raster's own height caps it.
    return std::min(lines_, factor_ * std::max(1, 256 / factor_));
}

std::size_t Quicklook::cell(int line, int column) const
{
    // Does not check its range; mark_path and mark_unvalued_river do so before they call it.
    return row_of(line) + reduced_column_[static_cast<std::size_t>(column)];
}

void Quicklook::write(int first_line, int line_count, const std::int32_t* values)
{
    take_lines(first_line, line_count, values, {{0, columns_}});
}

void Quicklook::write_sparse(int first_line, int line_count, const std::int32_t* values,
                             const std::vector<ColumnRun>& held)
{
    // Columns outside the runs are not read, but values still holds lines of the full width.
    take_lines(first_line, line_count, values, held);
}

// The sums are of whole centimetres, exact in any order.
void Quicklook::take_lines(int first_line, int line_count, const std::int32_t* values, const std::vector<ColumnRun>& held)
{
    for (int i = first_line; i < first_line + line_count; ++i) {
        // values begins at first_line, not at the top of the raster. Runs that overlap would count
        // a value twice.
        const std::int32_t* line = values + static_cast<std::size_t>(i - first_line) * static_cast<std::size_t>(columns_);
        const std::size_t row = row_of(i);
        for (const ColumnRun& run : held)
            for (int j = run.first; j < run.first + run.count; ++j)
                if (line[j] != no_value)
                    take(row, j, line[j]);
    }
}

// Writing to the memory makes the system provide its pages now and not in the middle of a run. It
// also clears the sums and counts, so it must come before the first value is taken. Filling rgba_
// up to its capacity does not move it.
void Quicklook::hold_memory()
{
    const std::size_t cells = static_cast<std::size_t>(reduced_lines_) * static_cast<std::size_t>(reduced_columns_);
    std::memset(sum_cm_.data(), 0, cells * sizeof(double));
    std::memset(valued_.data(), 0, cells * sizeof(std::uint32_t));
    rgba_.assign(rgba_.capacity(), 0);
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
    // Without a value there is no bar range. highest_cm_ is read on the strength of this test
    // alone, so the two must be set together.
    if (!lowest_cm_)
        return std::nullopt;
    return QuicklookBar{*lowest_cm_ / 100.0, *highest_cm_ / 100.0};
}

void Quicklook::finish()
{
    std::optional<std::array<std::string, 2>> labels;
    if (const auto altitudes = bar())
        labels = std::array{metres_text(altitudes->lowest_m), metres_text(altitudes->highest_m)};
    const PictureScale scale{factor_, enlargement_, reduced_lines_, reduced_columns_};
    // The layout comes before the canvas because the labels can make the picture wider and taller
    // than the raster.
    const LabelledBar layout(gdal_formats("the quicklook '" + shown_name_ + "'"), scale, labels);
    labelled_ = layout.labelled();
    picture_lines_ = layout.picture_lines();
    picture_columns_ = layout.picture_columns();

    Canvas canvas(picture_columns_, picture_lines_, rgba_);
    constexpr int band_lines = 64;
    // 1000 lines make 16 bands, the last of 40 lines. Bands share no line, which is what lets
    // several threads call put on one canvas.
    const int bands = (raster_lines() + band_lines - 1) / band_lines;
    on_threads(static_cast<std::size_t>(bands), static_cast<std::size_t>(threads_), [&](std::size_t b) {
        const int first = static_cast<int>(b) * band_lines;
        colour_lines(canvas, first, std::min(raster_lines(), first + band_lines));
    });
    // Waits for all bands, since a link can cross from one band to the next and has to lie on top
    // of the colours.
    if (!path_over_whole_pixels())
        draw_thin_path(canvas, on_path_.data(), reduced_lines_, reduced_columns_, enlargement_);
    layout.draw(canvas, altitude_colour);

    // Written ahead of the PNG, so a failure here leaves no new picture behind.
    if (geotransform_)
        write_world_file(path_, *geotransform_, scale, shown_name_);
    try {
        write_png(path_, picture_columns_, picture_lines_, canvas.data(), threads_);
    } catch (const FileError& failed) {
        // write_png puts path_ in its messages, so they are reworded for shown_name_ and thrown
        // again as the same type.
        throw FileError(named_as_shown(failed.what(), path_, shown_name_));
    } catch (const MemoryError& failed) {
        throw MemoryError(named_as_shown(failed.what(), path_, shown_name_));
    }
}

void Quicklook::colour_lines(Canvas& canvas, int first, int end) const
{
    // The zeros stand in only when no value was taken; no cell then counts as valued and they
    // colour nothing.
    const double lowest = lowest_cm_.value_or(0), span = highest_cm_.value_or(0) - lowest;
    const auto reduced_width = static_cast<std::size_t>(reduced_columns_);
    const int e = enlargement_;
    const bool whole_pixels = path_over_whole_pixels();
    for (int i = first; i < end; ++i)
        for (int j = 0; j < raster_columns(); ++j) {
            // At an enlargement of 5, picture pixel (12, 23) belongs to cell (2, 4).
            const std::size_t k = static_cast<std::size_t>(i / e) * reduced_width + static_cast<std::size_t>(j / e);
            // The order decides what shows: a whole-pixel path hides the altitude, and one value
            // in a cell hides its river flag. A cell with none of these stays transparent. When
            // all altitudes are equal the span is 0 and the middle colour is used.
            if (on_path_[k] != 0 && whole_pixels)
                canvas.put(i, j, path_colour);
            else if (valued_[k] != 0)
                canvas.put(i, j, altitude_colour(span > 0 ? (mean_cm(k) - lowest) / span : 0.5));
            else if (unvalued_river_[k] != 0)
                canvas.put(i, j, unvalued_colour);
        }
}

}  // namespace talvane
