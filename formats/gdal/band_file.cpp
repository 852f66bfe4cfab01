// One band of a raster file read through GDAL, strip by strip as the file is laid out.
#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>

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
    BandFile(const std::string& path, int band_number) : path_(path), band_number_(band_number)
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
                             " values; a mask or centerline band must hold integers (1 = river or centerline)");
        georeference_ = georeference_of(*dataset_);
        one_is_nodata_ = nodata_is_one(*band_);

        int block_lines = 0;
        band_->GetBlockSize(&block_columns_, &block_lines);
        block_columns_ = std::max(block_columns_, 1);
        strip_lines_ = strip_lines_for_blocks(block_lines, lines(), columns(), 1);
        double percent = 100.0;
        if ((band_->GetDataCoverageStatus(0, 0, columns(), lines(), 0, &percent) & GDAL_DATA_COVERAGE_STATUS_UNIMPLEMENTED) == 0)
            held_share_ = percent / 100.0;
    }

    int lines() const override { return georeference_.lines; }
    int columns() const override { return georeference_.columns; }
    int preferred_strip_lines() const override { return strip_lines_; }
    const Georeference& georeference() const override { return georeference_; }
    bool one_is_nodata() const override { return one_is_nodata_; }

    void read(int first_line, int line_count, std::uint8_t* out) override
    {
        read_columns(first_line, line_count, {0, columns()}, out);
    }

    // Only the blocks GDAL does not know to be empty (a sparse GeoTIFF's missing tiles, the
    // tiles missing from a mosaic) are read, the runs of them side by side each in one call, so
    // that GDAL still decompresses a run's blocks on its threads. Each strip's blocks leave
    // GDAL's cache once read: they are never read again.
    std::vector<ColumnRun> read_sparse(int first_line, int line_count, std::uint8_t* out) override
    {
        if (one_is_nodata_)
            return {{0, columns()}};
        std::vector<ColumnRun> empty, held;
        for (int first = 0; first < columns(); first += block_columns_) {
            const int count = std::min(block_columns_, columns() - first);
            const int status = band_->GetDataCoverageStatus(first, first_line, count, line_count, 0, nullptr);
            const bool nothing = (status & GDAL_DATA_COVERAGE_STATUS_EMPTY) != 0 &&
                                 (status & GDAL_DATA_COVERAGE_STATUS_DATA) == 0;
            std::vector<ColumnRun>& runs = nothing ? empty : held;
            if (!runs.empty() && runs.back().first + runs.back().count == first)
                runs.back().count += count;
            else
                runs.push_back({first, count});
        }
        for (const ColumnRun& run : held)
            read_columns(first_line, line_count, run, out);
        band_->FlushCache(false);
        return empty;
    }

    double held_share() const override { return held_share_; }

private:
    // The columns of run, in out's lines of columns() bytes.
    void read_columns(int first_line, int line_count, ColumnRun run, std::uint8_t* out)
    {
        const auto columns = static_cast<std::size_t>(this->columns());
        // Values beyond a byte's range saturate, so only an exact 1 arrives as 1.
        const CaughtErrors errors;
        const CPLErr result =
            band_->RasterIO(GF_Read, run.first, first_line, run.count, line_count, out + run.first, run.count,
                            line_count, GDT_Byte, 1, static_cast<GSpacing>(columns), nullptr);
        errors.throw_if(result != CE_None, "cannot read band " + std::to_string(band_number_) + " of '" + path_ +
                                               "' at lines " + std::to_string(first_line) + " to " +
                                               std::to_string(first_line + line_count - 1));
        for (int l = 0; l < line_count; ++l) {
            std::uint8_t* const line = out + static_cast<std::size_t>(l) * columns + static_cast<std::size_t>(run.first);
            if (one_is_nodata_)
                std::fill_n(line, run.count, std::uint8_t{0});
            else
                for (int k = 0; k < run.count; ++k)
                    line[k] = line[k] == 1 ? 1 : 0;
        }
    }

    std::string path_;
    int band_number_;
    GDALDatasetUniquePtr dataset_;
    GDALRasterBand* band_ = nullptr;
    Georeference georeference_;
    int strip_lines_ = 1;
    int block_columns_ = 1;
    double held_share_ = 1.0;
    bool one_is_nodata_ = false;
};

}  // namespace

std::unique_ptr<GdalBandSource> Formats::open_band(const std::string& path, int band) const
{
    return std::make_unique<BandFile>(path, band);
}

Georeference Formats::raster_grid(const std::string& path) const
{
    register_drivers();
    return georeference_of(*open_raster(path));
}

}  // namespace talvane::gdal
