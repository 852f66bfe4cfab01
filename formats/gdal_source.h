// An input raster in any format GDAL reads, one integer band of it, read strip by strip as the
// file is laid out and handed on as flags: 1 where the value counts, 0 elsewhere.
#ifndef TALVANE_FORMATS_GDAL_SOURCE_H
#define TALVANE_FORMATS_GDAL_SOURCE_H

#include <memory>
#include <optional>
#include <string>

#include "counted_values.h"
#include "georeference.h"
#include "line_stream.h"

namespace talvane {

class GdalBandSource;

// The size, geotransform and coordinate system of the raster at path, whatever its bands hold.
// Throws FileError naming the file when GDAL cannot open it as a raster.
Georeference raster_grid(const std::string& path);

class GdalLineSource : public LineSource {
public:
    // Opens band (1 for the first) of the file at path, whose pixels count where their value is
    // one of values. Throws FileError naming the file when GDAL cannot open it (with GDAL's own
    // message), InputError when the band does not exist or does not hold integers.
    explicit GdalLineSource(const std::string& path, int band = 1, const CountedValues& values = {});
    ~GdalLineSource() override;
    GdalLineSource(const GdalLineSource&) = delete;
    GdalLineSource& operator=(const GdalLineSource&) = delete;

    int lines() const override;
    int columns() const override;
    // A whole number of the file's blocks high, about a megabyte of pixels or more.
    int preferred_strip_lines() const override;
    // A pixel equal to the band's nodata never counts, even when its value is one of those that do.
    void read(int first_line, int line_count, std::uint8_t* out) override;
    // Leaves out the blocks GDAL knows to be empty: a sparse file's missing tiles, a mosaic's
    // missing files.
    std::vector<ColumnRun> read_sparse(int first_line, int line_count, std::uint8_t* out) override;
    double held_share() const override;
    // Each thread that reads has a handle on the file of its own.
    bool reads_in_any_order() const override;

    const Georeference& georeference() const;
    const std::string& path() const;
    // The band's nodata, when it is a whole number, the only kind an integer band can hold.
    std::optional<long long> nodata() const;

private:
    std::string path_;
    std::unique_ptr<GdalBandSource> band_;
};

}  // namespace talvane

#endif
