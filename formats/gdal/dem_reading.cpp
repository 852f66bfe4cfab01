// A DEM through GDAL: read as it lies on the mask's grid, or warped there bilinearly; and its
// hillshade by GDAL's DEM processing.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include <cpl_string.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <gdalwarper.h>
#include <ogr_spatialref.h>

#include "errors.h"
#include "gdal_calls.h"
#include "gdal_module.h"

namespace talvane::gdal {

namespace {

constexpr float no_height = std::numeric_limits<float>::quiet_NaN();

// A dataset in memory over values the caller holds: nothing is copied.
GDALDatasetUniquePtr dataset_over(float* values, const Georeference& grid)
{
    GDALDriver* const memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDatasetUniquePtr dataset(memory->Create("", grid.columns, grid.lines, 0, GDT_Float32, nullptr));
    char pointer[64];
    std::snprintf(pointer, sizeof pointer, "DATAPOINTER=%p", static_cast<void*>(values));
    char* options[] = {pointer, nullptr};
    dataset->AddBand(GDT_Float32, options);
    std::array<double, 6> transform = grid.geotransform.value_or(std::array<double, 6>{0.0, 1.0, 0.0, 0.0, 0.0, -1.0});
    dataset->SetGeoTransform(transform.data());
    if (!grid.crs_wkt.empty())
        dataset->SetProjection(grid.crs_wkt.c_str());
    dataset->GetRasterBand(1)->SetNoDataValue(no_height);
    return dataset;
}

void read_as_it_lies(GDALRasterBand& band, const std::string& path, const Georeference& grid, float* out)
{
    const CaughtErrors errors;
    const CPLErr result =
        band.RasterIO(GF_Read, 0, 0, grid.columns, grid.lines, out, grid.columns, grid.lines, GDT_Float32, 0, 0, nullptr);
    errors.throw_if(result != CE_None, "cannot read the DEM '" + path + "'");
    int has_nodata = 0;
    const double nodata = band.GetNoDataValue(&has_nodata);
    if (has_nodata == 0)
        return;
    const auto nodata_as_read = static_cast<float>(nodata);
    const std::size_t count = static_cast<std::size_t>(grid.lines) * static_cast<std::size_t>(grid.columns);
    for (std::size_t k = 0; k < count; ++k)
        if (out[k] == nodata_as_read)
            out[k] = no_height;
}

void warp_onto(GDALDataset& source, int band_number, const std::string& path, const Georeference& grid, float* out)
{
    std::fill(out, out + static_cast<std::size_t>(grid.lines) * static_cast<std::size_t>(grid.columns), no_height);
    Georeference target_grid = grid;
    if (target_grid.crs_wkt.empty())
        target_grid.crs_wkt = georeference_of(source).crs_wkt;
    GDALDatasetUniquePtr target = dataset_over(out, target_grid);
    const CaughtErrors errors;
    GDALWarpOptions* options = GDALCreateWarpOptions();
    options->hSrcDS = &source;
    options->hDstDS = target.get();
    options->nBandCount = 1;
    options->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int)));
    options->panSrcBands[0] = band_number;
    options->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int)));
    options->panDstBands[0] = 1;
    options->eResampleAlg = GRA_Bilinear;
    int has_nodata = 0;
    const double nodata = source.GetRasterBand(band_number)->GetNoDataValue(&has_nodata);
    if (has_nodata != 0) {
        options->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double)));
        options->padfSrcNoDataReal[0] = nodata;
    }
    options->padfDstNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double)));
    options->padfDstNoDataReal[0] = std::numeric_limits<double>::quiet_NaN();
    options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "INIT_DEST", "NO_DATA");
    options->pTransformerArg = GDALCreateGenImgProjTransformer2(&source, target.get(), nullptr);
    options->pfnTransformer = GDALGenImgProjTransform;
    bool warped = false;
    if (options->pTransformerArg != nullptr) {
        GDALWarpOperation operation;
        warped = operation.Initialize(options) == CE_None &&
                 operation.ChunkAndWarpImage(0, 0, grid.columns, grid.lines) == CE_None;
        GDALDestroyGenImgProjTransformer(options->pTransformerArg);
    }
    GDALDestroyWarpOptions(options);
    errors.throw_if(!warped, "cannot resample the DEM '" + path + "' onto the mask's grid");
}

// The metres in one unit of heights a band names, feet among them; 1 for metres or no unit.
double metres_per_unit(std::string unit)
{
    std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (unit == "ft" || unit == "foot" || unit == "feet" || unit == "international foot")
        return 0.3048;
    if (unit == "us survey foot" || unit == "us-ft" || unit == "ftus" || unit == "foot_us")
        return 1200.0 / 3937.0;
    return 1.0;
}

// The DEM opened, its band checked and how it comes onto grid settled, nothing read yet.
struct OpenedDem {
    GDALDatasetUniquePtr dataset;
    DemReading reading;
};

OpenedDem open_dem(const Formats& formats, const std::string& path, int band, const Georeference& grid)
{
    OpenedDem opened;
    {
        const CaughtErrors errors;
        opened.dataset = open_dataset(path);
        errors.throw_if(!opened.dataset, "cannot open the DEM '" + path + "'");
    }
    const int bands = opened.dataset->GetRasterCount();
    if (band < 1 || band > bands)
        throw InputError("the DEM '" + path + "' has no band " + std::to_string(band) + ": it has " +
                         std::to_string(bands) + (bands == 1 ? " band" : " bands"));
    const Georeference own = georeference_of(*opened.dataset);
    if (grid.geotransform) {
        if (!own.geotransform)
            throw InputError("the DEM '" + path + "' has no georeferencing to bring it onto the mask's grid");
        opened.reading.resampled_because = formats.georeference_difference(own, path, grid, "the mask");
    } else if (own.lines != grid.lines || own.columns != grid.columns) {
        throw InputError("the DEM '" + path + "' is " + std::to_string(own.lines) + " lines by " +
                         std::to_string(own.columns) + " columns, the mask " + std::to_string(grid.lines) + " by " +
                         std::to_string(grid.columns) + ", and the mask has no georeferencing to resample it onto");
    }
    return opened;
}

}  // namespace

DemReading Formats::check_dem(const std::string& path, int band, const Georeference& grid) const
{
    register_drivers();
    return open_dem(*this, path, band, grid).reading;
}

DemReading Formats::read_dem(const std::string& path, int band, const Georeference& grid, float* out) const
{
    register_drivers();
    OpenedDem opened = open_dem(*this, path, band, grid);
    GDALRasterBand& values = *opened.dataset->GetRasterBand(band);
    if (opened.reading.resampled_because)
        warp_onto(*opened.dataset, band, path, grid, out);
    else
        read_as_it_lies(values, path, grid, out);
    // Heights kept as scaled integers (centimetres with a scale of 0.01), or in feet: the bilinear
    // warp is linear, so scaling after it is scaling before.
    const double metres = metres_per_unit(values.GetUnitType());
    const double scale = values.GetScale() * metres, offset = values.GetOffset() * metres;
    if (scale != 1.0 || offset != 0.0)
        for (float* p = out; p != out + static_cast<std::size_t>(grid.lines) * static_cast<std::size_t>(grid.columns); ++p)
            *p = static_cast<float>(*p * scale + offset);
    return opened.reading;
}

void Formats::hillshade(const float* dem, const Georeference& grid, std::uint8_t* shade) const
{
    register_drivers();
    // GDAL only reads the values; its dataset takes a pointer it could write through.
    GDALDatasetUniquePtr source = dataset_over(const_cast<float*>(dem), grid);
    CPLStringList arguments;
    for (const char* a : {"-of", "MEM", "-compute_edges", "-az", "315", "-alt", "45"})
        arguments.AddString(a);
    OGRSpatialReference crs;
    if (!grid.crs_wkt.empty() && crs.importFromWkt(grid.crs_wkt.c_str()) == OGRERR_NONE && crs.IsGeographic()) {
        // Degrees across, metres up.
        arguments.AddString("-s");
        arguments.AddString("111120");
    }
    const CaughtErrors errors;
    GDALDEMProcessingOptions* options = GDALDEMProcessingOptionsNew(arguments.List(), nullptr);
    int failed = 0;
    GDALDatasetUniquePtr shaded(GDALDataset::FromHandle(
        GDALDEMProcessing("", GDALDataset::ToHandle(source.get()), "hillshade", nullptr, options, &failed)));
    GDALDEMProcessingOptionsFree(options);
    errors.throw_if(!shaded || failed != 0, "cannot shade the DEM");
    const CPLErr result = shaded->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, grid.columns, grid.lines, shade,
                                                             grid.columns, grid.lines, GDT_Byte, 0, 0, nullptr);
    errors.throw_if(result != CE_None, "cannot shade the DEM");
}

}  // namespace talvane::gdal
