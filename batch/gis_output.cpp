// A GIS raster planned by a trial write, then written under temporary names beside its final one.
#include "gis_output.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "path_clash.h"

namespace talvane {

// Creates nothing that lasts: the trial only tells which driver writes the raster and which files
// it puts beside it.
template <class T>
GisOutputPlan plan_gis_output(const std::string& path, const Georeference& grid, double nodata,
                              const GdalOutputOptions& options)
{
    GdalOutputPlan plan;
    {
        const SignalsHeld held;  // until the trial's files are gone
        plan = plan_gdal_output<T>(path, grid, nodata, options);
    }
    // Copies the list and the driver's name out of plan, so it must come before plan is moved from
    // in the return.
    FilesBeside beside{plan.files_beside, "GDAL's " + plan.driver + " driver"};
    return {std::move(plan), std::move(beside)};
}

template GisOutputPlan plan_gis_output<std::int32_t>(const std::string&, const Georeference&, double,
                                                     const GdalOutputOptions&);
template GisOutputPlan plan_gis_output<float>(const std::string&, const Georeference&, double,
                                              const GdalOutputOptions&);
template GisOutputPlan plan_gis_output<double>(const std::string&, const Georeference&, double,
                                               const GdalOutputOptions&);

// Adds to plan.beside the suffixes of old files that must go. Call it before create_gis_output,
// which hands plan.beside to the pending dataset.
void remove_replaced_files(GisOutputPlan& plan, const std::string& path, const std::vector<std::string>& kept)
{
    namespace fs = std::filesystem;
    const fs::path final_path(path);
    const std::string stem = final_path.stem().string();
    std::error_code ignored;
    // With nothing at path, or no regular file, there is no old dataset to clear; an error while
    // looking counts as the same.
    if (!fs::is_regular_file(path, ignored))
        return;
    const std::vector<std::string> files = gdal_dataset_files(path);
    std::vector<std::string>& suffixes = plan.beside.suffixes;
    // Starts at 1 because the first entry is the dataset's own file, which the new one replaces
    // anyway.
    for (std::size_t k = 1; k < files.size(); ++k) {
        const fs::path file(files[k]);
        const std::string name = file.filename().string();
        // Files beside are known by suffix alone, so only one in the same directory named after
        // the stem can be listed. For r.tif, r.prj and r.tif.aux.xml qualify and river.prj does
        // not. An empty parent means the current directory, and a failed comparison leaves the
        // file alone.
        if (!fs::equivalent(file.parent_path().empty() ? "." : file.parent_path(),
                            final_path.parent_path().empty() ? "." : final_path.parent_path(), ignored) ||
            (name != stem && !name.starts_with(stem + ".")))
            continue;
        // What follows the stem, with its dot: ".prj", or ".tif.aux.xml" for r.tif.aux.xml.
        const std::string suffix = name.substr(stem.size());
        const auto is_file = [&](const std::string& other) { return same_file(other, files[k]); };
        // A suffix the driver writes itself is already listed and is not added twice.
        if (std::find(suffixes.begin(), suffixes.end(), suffix) == suffixes.end() &&
            std::none_of(kept.begin(), kept.end(), is_file))
            suffixes.push_back(suffix);
    }
}

void create_gis_output(const std::string& path, bool overwrite, const GisOutputPlan& plan,
                       std::optional<PendingFile>& dataset, std::optional<PendingFile>& staging)
{
    dataset.emplace(path, overwrite, PendingFile::Kind::gis_dataset, plan.beside);
    // The staging file exists only for a driver that copies from a finished GeoTIFF; otherwise
    // staging is left as the caller passed it.
    if (plan.gdal.staged)
        staging.emplace(path, overwrite, PendingFile::Kind::scratch);
}

// Takes the files that create_gis_output made. The options come by value, so the names set here do
// not reach the caller's plan.
template <class T>
std::unique_ptr<LineSink<T>> create_gis_output_sink(const PendingFile& dataset, const std::optional<PendingFile>& staging,
                                                    const Georeference& grid, double nodata,
                                                    GdalOutputOptions options)
{
    // Messages then show the name the user gave and not the temporary one.
    options.shown_name = dataset.path();
    options.staging_path = staging ? staging->temporary_path() : "";
    return create_gdal_sink<T>(dataset.temporary_path(), grid, nodata, options);
}

// The template's body is in this source file, so other sources can link only against the types
// instantiated here; a new value type needs a line here and one for plan_gis_output.
template std::unique_ptr<LineSink<std::int32_t>> create_gis_output_sink(const PendingFile&,
                                                                       const std::optional<PendingFile>&,
                                                                       const Georeference&, double, GdalOutputOptions);
template std::unique_ptr<LineSink<float>> create_gis_output_sink(const PendingFile&, const std::optional<PendingFile>&,
                                                                const Georeference&, double, GdalOutputOptions);
template std::unique_ptr<LineSink<double>> create_gis_output_sink(const PendingFile&, const std::optional<PendingFile>&,
                                                                 const Georeference&, double, GdalOutputOptions);

}  // namespace talvane
