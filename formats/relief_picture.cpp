/*
 * Reduces heights and a DEM to one picture scale and paints them as a shaded colour ramp. write()
 * only adds each strip into a sum and a count per reduced pixel, so finish() must come after the
 * last strip. finish() turns the sums into means, derives the ramp's top from them, has GDAL shade
 * the reduced DEM, then paints the raster and the bar and writes the files. The DEM is read only
 * in finish(), so its cells must stay valid until then.
 */
#include "relief_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "errors.h"
#include "gdal_availability.h"
#include "gdal_formats.h"
#include "png_file.h"
#include "quicklook.h"

namespace talvane {

namespace {

// The ramp's colour at a share of its top: the first metres take most of the colours.
Rgb height_colour(double share)
{
    // The square root spreads the low heights: a share of 0.25 already lies halfway up the map.
    // Clamping first keeps heights below the water from giving NaN and puts those above the top on
    // the last colour.
    return altitude_colour(std::sqrt(std::clamp(share, 0.0, 1.0)));
}

Rgb shaded(Rgb colour, std::uint8_t shade)
{
    // Shade 255 keeps the full colour and shade 0 still leaves 35 % of it, so the ramp stays
    // readable on dark slopes.
    const double light = 0.35 + 0.65 * shade / 255.0;
    return {colour_channel(colour[0] / 255.0 * light), colour_channel(colour[1] / 255.0 * light),
            colour_channel(colour[2] / 255.0 * light)};
}

constexpr Rgb relief_grey = {200, 200, 200};

}  // namespace

// Members initialise in declaration order: shown_name_ falls back on the member path_, the
// parameter being moved from by then, and gdal_ needs shown_name_ for its message.
ReliefPicture::ReliefPicture(std::string path, Grid<const float> dem, const Georeference& grid, int longest_side,
                             const std::string& shown_name, int threads)
    : path_(std::move(path)), shown_name_(shown_name.empty() ? path_ : shown_name),
      gdal_(&gdal_formats("the picture '" + shown_name_ + "'")), dem_(dem), grid_(grid),
      scale_(picture_scale(dem.lines, dem.columns, longest_side)), threads_(std::max(1, threads))
{
    const std::size_t cells = static_cast<std::size_t>(scale_.reduced_lines) * static_cast<std::size_t>(scale_.reduced_columns);
    height_sum_.assign(cells, 0.0);
    height_count_.assign(cells, 0);
}

int ReliefPicture::preferred_strip_lines() const
{
    // About 256 raster lines, rounded to whole picture lines: factor 3 gives 255, factor 300 gives
    // 300, a short raster its own line count.
    return std::max(1, std::min(dem_.lines, scale_.factor * std::max(1, 256 / scale_.factor)));
}

void ReliefPicture::write(int first_line, int line_count, const float* values)
{
    const auto width = static_cast<std::size_t>(scale_.reduced_columns);
    for (int i = first_line; i < first_line + line_count; ++i) {
        const float* line = values + static_cast<std::size_t>(i - first_line) * static_cast<std::size_t>(dem_.columns);
        const std::size_t row = static_cast<std::size_t>(i / scale_.factor) * width;
        for (int j = 0; j < dem_.columns; ++j)
            if (!std::isnan(line[j])) {
                // One NaN added here would turn the whole picture pixel's mean into NaN.
                height_sum_[row + static_cast<std::size_t>(j / scale_.factor)] += line[j];
                ++height_count_[row + static_cast<std::size_t>(j / scale_.factor)];
            }
    }
}

void ReliefPicture::finish()
{
    const int reduced_lines = scale_.reduced_lines, reduced_columns = scale_.reduced_columns;
    const auto width = static_cast<std::size_t>(reduced_columns);
    const std::size_t cells = height_sum_.size();
    // The DEM and the heights at the picture's scale.
    std::vector<double> dem_sum(cells, 0.0);
    std::vector<std::uint32_t> dem_count(cells, 0);
    // Uses the same integer division as write(), so that relief and heights fall on the same
    // cells.
    for (int i = 0; i < dem_.lines; ++i)
        for (int j = 0; j < dem_.columns; ++j)
            if (!std::isnan(dem_(i, j))) {
                const std::size_t k = static_cast<std::size_t>(i / scale_.factor) * width + static_cast<std::size_t>(j / scale_.factor);
                dem_sum[k] += dem_(i, j);
                ++dem_count[k];
            }
    std::vector<float> reduced_dem(cells, std::numeric_limits<float>::quiet_NaN());
    std::vector<float> height(cells, std::numeric_limits<float>::quiet_NaN());
    std::vector<float> heights;
    for (std::size_t k = 0; k < cells; ++k) {
        if (dem_count[k] != 0)
            reduced_dem[k] = static_cast<float>(dem_sum[k] / dem_count[k]);
        if (height_count_[k] != 0) {
            height[k] = static_cast<float>(height_sum_[k] / height_count_[k]);
            heights.push_back(height[k]);
        }
    }
    if (!heights.empty()) {
        // The 95th percentile by rank: of 101 heights, index 95. nth_element reorders heights,
        // which is a copy without positions.
        const auto at = heights.begin() + static_cast<std::ptrdiff_t>((heights.size() - 1) * 95 / 100);
        std::nth_element(heights.begin(), at, heights.end());
        // Rounds up to a half metre: 3.2 becomes 3.5. The floor of 1 also keeps the later division
        // by top_m_ from dividing by zero.
        top_m_ = std::max(1.0, std::ceil(*at * 2.0) / 2.0);
    }
    Georeference reduced_grid{reduced_lines, reduced_columns, std::nullopt, grid_.crs_wkt};
    if (grid_.geotransform) {
        std::array<double, 6> g = *grid_.geotransform;
        // Only the pixel steps grow with the factor; terms 0 and 3, the origin, stay.
        for (const std::size_t k : {1u, 2u, 4u, 5u})
            g[k] *= scale_.factor;
        reduced_grid.geotransform = g;
    }
    std::vector<std::uint8_t> shade(cells, 0);
    gdal_->hillshade(reduced_dem.data(), reduced_grid, shade.data());

    const LabelledBar bar(*gdal_, scale_, std::array{metres_text(0.0), metres_text(top_m_)});
    labelled_ = bar.labelled();
    std::vector<std::uint8_t> memory;
    Canvas canvas(bar.picture_columns(), bar.picture_lines(), memory);
    const int e = scale_.enlargement;
    for (int i = 0; i < scale_.raster_lines(); ++i)
        for (int j = 0; j < scale_.raster_columns(); ++j) {
            // Enlarged pixels repeat their cell: with e = 4, columns 0 to 3 all read cell 0.
            const std::size_t k = static_cast<std::size_t>(i / e) * width + static_cast<std::size_t>(j / e);
            if (std::isnan(reduced_dem[k]))
                continue;
            canvas.put(i, j, shaded(std::isnan(height[k]) ? relief_grey : height_colour(height[k] / top_m_), shade[k]));
        }
    bar.draw(canvas, [](double share) { return height_colour(share); });
    if (grid_.geotransform)
        write_world_file(path_, *grid_.geotransform, scale_, shown_name_);
    try {
        write_png(path_, bar.picture_columns(), bar.picture_lines(), canvas.data(), threads_);
    } catch (const FileError& failed) {
        // The message names path_, possibly a temporary file, so it is rewritten to the shown
        // name.
        throw FileError(named_as_shown(failed.what(), path_, shown_name_));
    } catch (const MemoryError& failed) {
        throw MemoryError(named_as_shown(failed.what(), path_, shown_name_));
    }
}

}  // namespace talvane
