// The relative elevation at a glance: each pixel's height above the water in a colour ramp that
// gives the first metres most of its colours, shaded by the relief of the DEM (GDAL's hillshade),
// a colour bar labelled with its two heights, and a world file on a georeferenced grid; a PNG.
#ifndef TALVANE_FORMATS_RELIEF_PICTURE_H
#define TALVANE_FORMATS_RELIEF_PICTURE_H

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "georeference.h"
#include "grid.h"
#include "line_stream.h"
#include "picture.h"

namespace talvane {

// Takes the relative elevation in metres, NaN where there is none. The raster is reduced or
// enlarged as the quicklook is, each picture pixel the mean of the values it covers; the ramp runs
// from the water (and below it) to the height under which 95 % of the heights lie, a whole
// number of half metres, 1 m at least, through the square root of the height's share of it.
// Pixels with a DEM value but no height show the relief in grey; those with neither, nothing.
class ReliefPicture : public LineSink<float> {
public:
    // dem: the DEM on grid, in metres, NaN where it has none; read again by finish(). shown_name:
    // the picture's name in messages, where path is a temporary one (empty: path). threads: at most
    // this many compress the picture. Throws std::invalid_argument when longest_side is below 1,
    // InputError without GDAL.
    ReliefPicture(std::string path, Grid<const float> dem, const Georeference& grid, int longest_side = 2048,
                  const std::string& shown_name = {}, int threads = 1);
    int lines() const override { return dem_.lines; }
    int columns() const override { return dem_.columns; }
    int preferred_strip_lines() const override;
    void write(int first_line, int line_count, const float* values) override;
    // Writes the PNG and the world file; throws FileError naming the file with the system's reason,
    // MemoryError naming it when there is not enough memory to compress it.
    void finish() override;
    // After finish(): the height at the ramp's top, and whether the bar is labelled.
    double top_m() const { return top_m_; }
    bool labelled() const { return labelled_; }
    bool has_world_file() const { return grid_.geotransform.has_value(); }

private:
    std::string path_, shown_name_;
    const GdalFormats* gdal_;
    Grid<const float> dem_;
    Georeference grid_;
    PictureScale scale_;
    int threads_;
    std::vector<double> height_sum_;  // per picture pixel, over the raster's pixels with a height
    std::vector<std::uint32_t> height_count_;
    double top_m_ = 1.0;
    bool labelled_ = false;
};

}  // namespace talvane

#endif
