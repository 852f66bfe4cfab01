// An output raster in a GIS format: a GeoTIFF (or a Cloud-Optimized GeoTIFF) for .tif and .tiff,
// otherwise the format GDAL associates with the name's extension, on the grid of the inputs.
#ifndef TALVANE_FORMATS_GDAL_SINK_H
#define TALVANE_FORMATS_GDAL_SINK_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "georeference.h"
#include "line_stream.h"

namespace talvane {

struct GdalOutputOptions {
    bool cloud_optimized = false;  // a Cloud-Optimized GeoTIFF with overviews; the name must end in .tif or .tiff
    // NAME=VALUE as GDAL's own tools take them, over this program's defaults.
    std::vector<std::string> creation_options;
    // Told the fraction done of the copy that finish() makes for a format GDAL writes only by
    // copying (a Cloud-Optimized GeoTIFF among them).
    std::function<void(double)> copy_progress;
    // The name messages give the output when it is written under a temporary one; empty: the path.
    std::string shown_name;
    // Where a format GDAL writes only by copying is first written whole as a GeoTIFF, over the
    // file there; empty: a hidden file of the sink's own beside the output.
    std::string staging_path;
};

// Whether the GDAL driver for path (by the name's extension) writes only by copying a whole
// raster, which a sink then stages. Throws InputError when no driver writes such a name, listing
// those that can write.
bool gdal_driver_copies(const std::string& path, bool cloud_optimized);

// A GeoTIFF gets T's GDAL type, nodata, tiles, DEFLATE with a predictor and compression on every
// core. grid gives the size, and the geotransform and coordinate system when it has them.
// Written where path says; a sink destroyed before finish() removes what it wrote. Throws
// FileError naming the file, with GDAL's message, when it cannot be created (InputError when
// the format cannot hold T or an option is not NAME=VALUE).
// T: std::int32_t, float or double.
template <class T>
std::unique_ptr<LineSink<T>> create_gdal_sink(const std::string& path, const Georeference& grid, double nodata,
                                              const GdalOutputOptions& options);

// Every file of a complete output as GDAL lists it, path first, then the files that belong to it
// (a header, a projection file) whose names begin with path's stem. Throws FileError with GDAL's
// message when GDAL cannot open it.
std::vector<std::string> gdal_output_files(const std::string& path);
// Removes an output with every file that belongs to it, as far as it exists.
void remove_gdal_output(const std::string& path) noexcept;

}  // namespace talvane

#endif
