// A raster in a GIS format written as every output of a run is: under a hidden temporary name
// beside its final one, with the files its driver writes beside it, found by a trial write before
// anything is created, and named by commit_together only once complete.
#ifndef TALVANE_BATCH_GIS_OUTPUT_H
#define TALVANE_BATCH_GIS_OUTPUT_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gdal_sink.h"
#include "georeference.h"
#include "line_stream.h"
#include "pending_file.h"

namespace talvane {

struct GisOutputPlan {
    GdalOutputPlan gdal;
    FilesBeside beside;
};

// The plan of a raster of T values at path on grid (plan_gdal_output), the handled signals held
// until the trial's files are gone. Throws InputError naming path when no driver can write it so,
// with the drivers that can; FileError when nothing can be created in its directory.
template <class T>
GisOutputPlan plan_gis_output(const std::string& path, const Georeference& grid, double nodata,
                              const GdalOutputOptions& options);

// For a raster that overwrites: the files of the GIS dataset at path that it replaces which the
// new one does not write itself (a .prj where the mask now has no coordinate system) go with the
// old one when it takes its name, as GDAL removes them when it writes over a dataset; not one of
// kept (an input, another output).
void remove_replaced_files(GisOutputPlan& plan, const std::string& path, const std::vector<std::string>& kept);

// The raster's temporary files: the dataset with the files beside it, and the GeoTIFF that a
// driver that writes only by copying copies from. Throws FileError as PendingFile does.
void create_gis_output(const std::string& path, bool overwrite, const GisOutputPlan& plan,
                       std::optional<PendingFile>& dataset, std::optional<PendingFile>& staging);

// The sink that writes the raster under the dataset's temporary name (options as planned), the
// final name in its messages. Throws as create_gdal_sink.
template <class T>
std::unique_ptr<LineSink<T>> create_gis_output_sink(const PendingFile& dataset, const std::optional<PendingFile>& staging,
                                                    const Georeference& grid, double nodata,
                                                    GdalOutputOptions options);

}  // namespace talvane

#endif
