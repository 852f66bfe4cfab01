// One band of a raster file read through GDAL, strip by strip as the file is laid out.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include <cpl_conv.h>
#include <gdal_priv.h>

#include "errors.h"
#include "gdal_calls.h"
#include "gdal_module.h"

namespace talvane::gdal {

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

Georeference georeference_of(GDALDataset& dataset)
{
    Georeference g;
    g.lines = dataset.GetRasterYSize();
    g.columns = dataset.GetRasterXSize();
    std::array<double, 6> transform{};
    if (dataset.GetGeoTransform(transform.data()) == CE_None)
        g.geotransform = transform;
    if (const OGRSpatialReference* crs = dataset.GetSpatialRef())
        g.crs_wkt = wkt_of(*crs);
    return g;
}

namespace {

// A nodata that is not a whole number within reach matches no value of an integer band.
std::optional<long long> integer_nodata(GDALRasterBand& band)
{
    int has_nodata = 0;
    switch (band.GetRasterDataType()) {
    case GDT_Int64: {
        const std::int64_t nodata = band.GetNoDataValueAsInt64(&has_nodata);
        return has_nodata != 0 ? std::optional<long long>(nodata) : std::nullopt;
    }
    case GDT_UInt64: {
        const std::uint64_t nodata = band.GetNoDataValueAsUInt64(&has_nodata);
        return has_nodata != 0 && nodata <= static_cast<std::uint64_t>(INT64_MAX)
                   ? std::optional<long long>(static_cast<long long>(nodata))
                   : std::nullopt;
    }
    default: {
        const double nodata = band.GetNoDataValue(&has_nodata);
        return has_nodata != 0 && std::trunc(nodata) == nodata && std::fabs(nodata) < 9e18
                   ? std::optional<long long>(static_cast<long long>(nodata))
                   : std::nullopt;
    }
    }
}

// Throws FileError naming the file, with GDAL's message, when it does not open as a raster.
GDALDatasetUniquePtr open_raster(const std::string& path)
{
    const CaughtErrors errors;
    GDALDatasetUniquePtr dataset = open_dataset(path);
    std::error_code no_matter;
    if (!dataset && std::filesystem::is_regular_file(path, no_matter) &&
        GDALIdentifyDriver(path.c_str(), nullptr) == nullptr)
        // A file of raw bytes named otherwise is a common slip, and no format claims it.
        throw FileError("cannot open '" + path + "': " + errors.text() +
                        " (a raster of raw bytes is read from a name that ends in .raw, with its descriptor "
                        "beside it)");
    errors.throw_if(!dataset, "cannot open '" + path + "'");
    return dataset;
}

class BandFile final : public GdalBandSource {
public:
    BandFile(const std::string& path, int band_number, const CountedValues& values)
        : path_(path), band_number_(band_number), values_(values)
    {
        register_drivers();
        dataset_ = open_raster(path);
        const int bands = dataset_->GetRasterCount();
        if (band_number < 1 || band_number > bands)
            throw InputError("'" + path + "' has no band " + std::to_string(band_number) + ": it has " +
                             std::to_string(bands) + (bands == 1 ? " band" : " bands"));
        band_ = dataset_->GetRasterBand(band_number);
        const GDALDataType type = band_->GetRasterDataType();
        if (!GDALDataTypeIsInteger(type) || GDALDataTypeIsComplex(type))
            throw InputError("band " + std::to_string(band_number) + " of '" + path + "' holds " +
                             GDALGetDataTypeName(type) +
                             " values; a mask or centerline band must hold integers");
        georeference_ = georeference_of(*dataset_);
        nodata_ = integer_nodata(*band_);
        bytes_ = type == GDT_Byte;
        byte_flags_ = values_.byte_flags(nodata_);

        int block_columns = 0, block_lines = 0;
        band_->GetBlockSize(&block_columns, &block_lines);
        strip_lines_ = strip_lines_for_blocks(block_lines, lines(), columns(), 1);
    }

    int lines() const override { return georeference_.lines; }
    int columns() const override { return georeference_.columns; }
    int preferred_strip_lines() const override { return strip_lines_; }
    const Georeference& georeference() const override { return georeference_; }
    std::optional<long long> nodata() const override { return nodata_; }

    // A band of bytes is read as it is and told through a table; any other, as 64-bit integers,
    // beyond whose range an unsigned value saturates.
    void read(int first_line, int line_count, std::uint8_t* out) override
    {
        const std::size_t count = static_cast<std::size_t>(line_count) * static_cast<std::size_t>(columns());
        if (bytes_) {
            read_as(first_line, line_count, out, GDT_Byte);
            for (std::size_t k = 0; k < count; ++k)
                out[k] = byte_flags_[out[k]];
            return;
        }
        wide_.resize(count);
        read_as(first_line, line_count, wide_.data(), GDT_Int64);
        for (std::size_t k = 0; k < count; ++k)
            out[k] = values_.counts(wide_[k]) && nodata_ != wide_[k] ? 1 : 0;
    }

private:
    void read_as(int first_line, int line_count, void* out, GDALDataType type)
    {
        const CaughtErrors errors;
        const GdalThreadErrors decoded(errors);  // on GDAL's threads
        const CPLErr result = band_->RasterIO(GF_Read, 0, first_line, columns(), line_count, out, columns(),
                                              line_count, type, 0, 0, nullptr);
        errors.throw_if(result != CE_None, "cannot read band " + std::to_string(band_number_) + " of '" + path_ +
                                               "' at lines " + std::to_string(first_line) + " to " +
                                               std::to_string(first_line + line_count - 1));
    }

    std::string path_;
    int band_number_;
    CountedValues values_;
    GDALDatasetUniquePtr dataset_;
    GDALRasterBand* band_ = nullptr;
    Georeference georeference_;
    int strip_lines_ = 1;
    std::optional<long long> nodata_;
    bool bytes_ = false;
    std::array<std::uint8_t, 256> byte_flags_{};
    std::vector<std::int64_t> wide_;  // a strip of a band wider than bytes
};

}  // namespace

std::unique_ptr<GdalBandSource> Formats::open_band(const std::string& path, int band,
                                                   const CountedValues& values) const
{
    return std::make_unique<BandFile>(path, band, values);
}

Georeference Formats::raster_grid(const std::string& path) const
{
    register_drivers();
    return georeference_of(*open_raster(path));
}

}  // namespace talvane::gdal
