// An output raster in a GIS format: a GeoTIFF (or a Cloud-Optimized GeoTIFF) for .tif and .tiff,
// otherwise the format GDAL associates with the name's extension, on the grid of the inputs.
#ifndef TALVANE_FORMATS_GDAL_SINK_H
#define TALVANE_FORMATS_GDAL_SINK_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "georeference.h"
#include "line_stream.h"

namespace talvane {

// What a band's values are, kept with the band where the format can keep it (in the file, or in
// GDAL's .aux.xml beside it); empty: not said.
struct BandMeaning {
    std::string unit;         // of the values as stored: "m", "cm"
    std::string description;  // "water surface altitude"
    std::optional<double> scale;  // a stored value times scale is the value in metres
};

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
    BandMeaning band;
};

// A GeoTIFF gets T's GDAL type, nodata, tiles, DEFLATE with a predictor and compression on every
// core. grid gives the size, and the geotransform and coordinate system when it has them.
// Written where path says; a sink destroyed before finish() removes what it wrote. finish()
// reads back whole what a driver other than GeoTIFF's wrote, as such a driver may leave a failed
// write untold. Throws FileError naming the file, with GDAL's message, when it cannot be created
// or written (InputError when the format cannot hold T or an option is not NAME=VALUE).
// T: std::int32_t, float or double.
template <class T>
std::unique_ptr<LineSink<T>> create_gdal_sink(const std::string& path, const Georeference& grid, double nodata,
                                              const GdalOutputOptions& options);

// What an output raster in a GIS format is made of, known before anything of it is written.
struct GdalOutputPlan {
    std::string driver;  // GDAL's name for the format: "AAIGrid"
    // The files the driver writes beside the output, each by what follows the output's stem in
    // its name (".prj", ".asc.aux.xml"; "" for a file named by the stem alone).
    std::vector<std::string> files_beside;
    bool staged = false;  // the driver writes only by copying: the sink stages a GeoTIFF first
    // What of the grid's georeference the format does not keep, for a warning ("GDAL's ERS driver
    // does not keep the coordinate system ..."); empty when it keeps all.
    std::string loses;
};

// The plan of an output raster of T values at path on grid, to be written under a
// temporary name of the form ".STEM.XXXXXX.EXT" beside it and renamed with the files beside it.
// Found by writing a small raster of the same kind (grid's geotransform and coordinate system,
// the same nodata and options) under such a name in a private directory beside path, giving its
// files their final names there and reading it back from them; the directory is removed after.
// Throws InputError naming the output and listing the drivers that can write such a result, by
// extension, when no driver writes such a name, or when the one that does fails to write it,
// writes a directory or a file not named after it, or does not give back the values it wrote
// once its files have their final names (they refer to one another by the temporary name, to a
// file elsewhere, or the format loses values) or the grid's geotransform (a rotated grid written
// north-up). A coordinate system the format does not keep is told in the plan. Throws FileError
// when nothing can be created in path's directory. T: as for create_gdal_sink.
template <class T>
GdalOutputPlan plan_gdal_output(const std::string& path, const Georeference& grid, double nodata,
                                const GdalOutputOptions& options);

// Every file that GDAL reads with the raster or layers at path (a header, a projection file),
// path first; path alone when GDAL cannot open it.
std::vector<std::string> gdal_dataset_files(const std::string& path);

}  // namespace talvane

#endif
