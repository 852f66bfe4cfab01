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
    CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", configured != nullptr ? configured : gdal_thread_count().c_str());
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
    const CaughtErrors errors(path);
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
        if (GDALDataTypeIsComplex(type))
            throw InputError("band " + std::to_string(band_number) + " of '" + path + "' holds " +
                             GDALGetDataTypeName(type) +
                             " values; a mask or centerline band must hold integers or real numbers");
        georeference_ = georeference_of(*dataset_);
        nodata_ = integer_nodata(*band_);
        bytes_ = type == GDT_Byte;
        // A raster calculator's mask: 0 and 1 as reals, NaN or a nodata value outside the water.
        reals_ = GDALDataTypeIsFloating(type) != 0;
        int has_nodata = 0;
        const double nodata = band_->GetNoDataValue(&has_nodata);
        if (has_nodata != 0)
            real_nodata_ = nodata;
        byte_flags_ = values_.byte_flags(nodata_);

        int block_lines = 0;
        band_->GetBlockSize(&block_columns_, &block_lines);
        block_columns_ = std::max(block_columns_, 1);
        strip_lines_ = strip_lines_for_blocks(block_lines, lines(), columns(), 1);
        double percent = 100.0;
        const CaughtErrors errors(path);  // a mosaic's file that is missing
        if ((band_->GetDataCoverageStatus(0, 0, columns(), lines(), 0, &percent) & GDAL_DATA_COVERAGE_STATUS_UNIMPLEMENTED) == 0)
            held_share_ = percent / 100.0;
        errors.throw_if(false, "cannot read band " + std::to_string(band_number) + " of '" + path + "'");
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
        read_columns(first_line, line_count, {0, columns()}, out);
    }

    // Only the blocks GDAL does not know to be empty (a sparse GeoTIFF's missing tiles, the
    // tiles missing from a mosaic) are read, the runs of them side by side each in one call, so
    // that GDAL still decompresses a run's blocks on its threads. Each strip's blocks leave
    // GDAL's cache once read: they are never read again.
    std::vector<ColumnRun> read_sparse(int first_line, int line_count, std::uint8_t* out) override
    {
        std::vector<ColumnRun> empty, held;
        const CaughtErrors errors(path_);  // a mosaic's file that is missing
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
        errors.throw_if(false, where_read(first_line, line_count));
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
        const auto width = static_cast<std::size_t>(run.count);
        const auto lines = static_cast<std::size_t>(line_count);
        if (bytes_) {
            read_as(first_line, line_count, run, out + run.first, GDT_Byte, 1, columns);
            for (std::size_t l = 0; l < lines; ++l)
                for (std::uint8_t* p = out + l * columns + static_cast<std::size_t>(run.first); p != out + l * columns + static_cast<std::size_t>(run.first) + width; ++p)
                    *p = byte_flags_[*p];
            return;
        }
        if (reals_) {
            reals_strip_.resize(lines * width);
            read_as(first_line, line_count, run, reals_strip_.data(), GDT_Float64, sizeof(double), width * sizeof(double));
            for (std::size_t l = 0; l < lines; ++l)
                for (std::size_t k = 0; k < width; ++k)
                    out[l * columns + static_cast<std::size_t>(run.first) + k] = counts_real(reals_strip_[l * width + k]);
            return;
        }
        wide_.resize(lines * width);
        read_as(first_line, line_count, run, wide_.data(), GDT_Int64, sizeof(std::int64_t), width * sizeof(std::int64_t));
        for (std::size_t l = 0; l < lines; ++l)
            for (std::size_t k = 0; k < width; ++k) {
                const std::int64_t value = wide_[l * width + k];
                out[l * columns + static_cast<std::size_t>(run.first) + k] = values_.counts(value) && nodata_ != value ? 1 : 0;
            }
    }

    // A whole number counts as the integer it is; a fraction only where every value but 0 counts.
    std::uint8_t counts_real(double value) const
    {
        if (std::isnan(value) || (real_nodata_ && value == *real_nodata_))
            return 0;
        if (std::trunc(value) == value && std::fabs(value) < 9e18)
            return values_.counts(static_cast<long long>(value)) ? 1 : 0;
        return values_.text().empty() ? 1 : 0;
    }

    void read_as(int first_line, int line_count, ColumnRun run, void* out, GDALDataType type, std::size_t pixel_bytes,
                 std::size_t line_bytes)
    {
        const CaughtErrors errors(path_);
        const GdalThreadErrors decoded(errors);  // on GDAL's threads
        const CPLErr result =
            band_->RasterIO(GF_Read, run.first, first_line, run.count, line_count, out, run.count, line_count, type,
                            static_cast<GSpacing>(pixel_bytes), static_cast<GSpacing>(line_bytes), nullptr);
        errors.throw_if(result != CE_None, where_read(first_line, line_count));
    }

    std::string where_read(int first_line, int line_count) const
    {
        return "cannot read band " + std::to_string(band_number_) + " of '" + path_ + "' at lines " +
               std::to_string(first_line) + " to " + std::to_string(first_line + line_count - 1);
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
    bool reals_ = false;
    std::optional<double> real_nodata_;
    std::vector<double> reals_strip_;
    int block_columns_ = 1;
    double held_share_ = 1.0;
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
