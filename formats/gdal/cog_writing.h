// A Cloud-Optimized GeoTIFF written as its strips come: the full resolution and each overview level
// into GeoTIFFs of their own beside it, compressed on GDAL's threads as the lines become final, then
// their compressed tiles laid out once in the order the format asks, no tile decoded again.
#ifndef TALVANE_FORMATS_GDAL_COG_WRITING_H
#define TALVANE_FORMATS_GDAL_COG_WRITING_H

#include <memory>
#include <string>
#include <vector>

#include "gdal_sink.h"

namespace talvane::gdal {

// The side of a Cloud-Optimized GeoTIFF's tiles unless the options say otherwise: the plain
// GeoTIFF's, whose sparse tiles leave out as much.
constexpr int default_cog_block_side = 256;

// A tiled GeoTIFF as GDAL's GeoTIFF driver writes it, with the default options and those of
// options.creation_options (raster_writing.cpp).
template <class T>
std::unique_ptr<LineSink<T>> create_geotiff_sink(const std::string& path, const Georeference& grid, double nodata,
                                                 const GdalOutputOptions& options);

// A hidden file beside path for a sink's own use, created empty; shown_name names the output
// (raster_writing.cpp).
std::string hidden_file_beside(const std::string& path, const std::string& shown_name);

// Whether the sink below writes a Cloud-Optimized GeoTIFF of these creation options itself;
// otherwise GDAL's driver copies a staged GeoTIFF. integers: of std::int32_t values. Throws
// InputError for an option not NAME=VALUE.
bool writes_cog_itself(const std::vector<std::string>& creation_options, bool integers);

// Precondition: writes_cog_itself(options.creation_options, T is std::int32_t). Its files beside
// the output are named after options.staging_path (or a hidden file of its own):
// "STAGING.ovr1.tif" and on.
template <class T>
std::unique_ptr<LineSink<T>> create_cog_sink(const std::string& path, const Georeference& grid, double nodata,
                                             const GdalOutputOptions& options);

}  // namespace talvane::gdal

#endif
