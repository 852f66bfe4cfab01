#include "gdal_source.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>

#include <cpl_conv.h>
#include <gdal_priv.h>

#include "errors.h"
#include "gdal_calls.h"

namespace talvane {

struct GdalLineSource::Open {
    std::string path;
    int band_number = 1;
    GDALDatasetUniquePtr dataset;
    GDALRasterBand* band = nullptr;
    Georeference georeference;
    int strip_lines = 1;
    bool one_is_nodata = false;
};

namespace {

// Reading decompresses the blocks of one strip on every core, unless the user chose otherwise.
GDALDatasetUniquePtr open_dataset(const std::string& path)
{
    const char* const configured = CPLGetConfigOption("GDAL_NUM_THREADS", nullptr);
    CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", configured != nullptr ? configured : "ALL_CPUS");
    GDALDatasetUniquePtr dataset(
        GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR));
    CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", nullptr);
    return dataset;
}

bool nodata_is_one(GDALRasterBand& band)
{
    int has_nodata = 0;
    switch (band.GetRasterDataType()) {
    case GDT_Int64:
        return band.GetNoDataValueAsInt64(&has_nodata) == 1 && has_nodata != 0;
    case GDT_UInt64:
        return band.GetNoDataValueAsUInt64(&has_nodata) == 1 && has_nodata != 0;
    default:
        return band.GetNoDataValue(&has_nodata) == 1.0 && has_nodata != 0;
    }
}

Georeference georeference_of(GDALDataset& dataset)
{
    Georeference g;
    g.lines = dataset.GetRasterYSize();
    g.columns = dataset.GetRasterXSize();
    std::array<double, 6> transform{};
    if (dataset.GetGeoTransform(transform.data()) == CE_None)
        g.geotransform = transform;
    if (const OGRSpatialReference* crs = dataset.GetSpatialRef()) {
        char* wkt = nullptr;
        const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
        if (crs->exportToWkt(&wkt, options) == OGRERR_NONE && wkt != nullptr)
            g.crs_wkt = wkt;
        CPLFree(wkt);
    }
    return g;
}

}  // namespace

GdalLineSource::GdalLineSource(const std::string& path, int band) : open_(std::make_unique<Open>())
{
    gdal::register_drivers();
    Open& o = *open_;
    o.path = path;
    o.band_number = band;
    {
        const gdal::CaughtErrors errors;
        o.dataset = open_dataset(path);
        std::error_code no_matter;
        if (!o.dataset && std::filesystem::is_regular_file(path, no_matter) &&
            GDALIdentifyDriver(path.c_str(), nullptr) == nullptr)
            // A file of raw bytes named otherwise is a common slip, and no format claims it.
            throw FileError("cannot open '" + path + "': " + errors.text() +
                            " (a raster of raw bytes is read from a name that ends in .raw, with its descriptor "
                            "beside it)");
        errors.throw_if(!o.dataset, "cannot open '" + path + "'");
    }
    const int bands = o.dataset->GetRasterCount();
    if (band < 1 || band > bands)
        throw InputError("'" + path + "' has no band " + std::to_string(band) + ": it has " +
                                 std::to_string(bands) + (bands == 1 ? " band" : " bands"));
    o.band = o.dataset->GetRasterBand(band);
    const GDALDataType type = o.band->GetRasterDataType();
    if (!GDALDataTypeIsInteger(type) || GDALDataTypeIsComplex(type))
        throw InputError("band " + std::to_string(band) + " of '" + path + "' holds " +
                                 GDALGetDataTypeName(type) +
                                 " values; a mask or centerline band must hold integers (1 = river or centerline)");
    o.georeference = georeference_of(*o.dataset);
    o.one_is_nodata = nodata_is_one(*o.band);

    int block_columns = 0, block_lines = 0;
    o.band->GetBlockSize(&block_columns, &block_lines);
    o.strip_lines = gdal::strip_lines_for_blocks(block_lines, lines(), columns(), 1);
}

GdalLineSource::~GdalLineSource() = default;

int GdalLineSource::lines() const
{
    return open_->georeference.lines;
}

int GdalLineSource::columns() const
{
    return open_->georeference.columns;
}

int GdalLineSource::preferred_strip_lines() const
{
    return open_->strip_lines;
}

const Georeference& GdalLineSource::georeference() const
{
    return open_->georeference;
}

const std::string& GdalLineSource::path() const
{
    return open_->path;
}

bool GdalLineSource::one_is_nodata() const
{
    return open_->one_is_nodata;
}

void GdalLineSource::read(int first_line, int line_count, std::uint8_t* out)
{
    Open& o = *open_;
    // Values beyond a byte's range saturate, so only an exact 1 arrives as 1.
    const gdal::CaughtErrors errors;
    const CPLErr result = o.band->RasterIO(GF_Read, 0, first_line, columns(), line_count, out, columns(), line_count,
                                           GDT_Byte, 0, 0, nullptr);
    errors.throw_if(result != CE_None, "cannot read band " + std::to_string(o.band_number) + " of '" + o.path +
                                           "' at lines " + std::to_string(first_line) + " to " +
                                           std::to_string(first_line + line_count - 1));
    const std::size_t count = static_cast<std::size_t>(line_count) * static_cast<std::size_t>(columns());
    if (o.one_is_nodata) {
        std::fill(out, out + count, std::uint8_t{0});
        return;
    }
    for (std::size_t k = 0; k < count; ++k)
        out[k] = out[k] == 1 ? 1 : 0;
}

}  // namespace talvane
