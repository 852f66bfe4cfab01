// One band of a raster file read through GDAL, strip by strip as the file is laid out.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <cpl_conv.h>
#include <gdal_priv.h>

#include "errors.h"
#include "gdal_calls.h"
#include "gdal_module.h"

namespace talvane::gdal {

// Reading decompresses the blocks of one strip on every core, or on the reading thread alone, unless
// the user chose otherwise.
GDALDatasetUniquePtr open_dataset(const std::string& path, bool decoded_on_every_core)
{
    const char* const configured = CPLGetConfigOption("GDAL_NUM_THREADS", nullptr);
    CPLSetThreadLocalConfigOption("GDAL_NUM_THREADS", configured != nullptr ? configured
                                                      : decoded_on_every_core ? gdal_thread_count().c_str()
                                                                              : "1");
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

// One handle on the file: a GDAL dataset is read by one thread at a time, so each thread that
// reads takes a handle of its own, with its own scratch and its own blocks in GDAL's cache.
struct BandHandle {
    GDALDatasetUniquePtr dataset;
    GDALRasterBand* band = nullptr;
    std::thread::id last_reader;
    bool busy = false;
    std::vector<std::int64_t> wide;  // a strip of a band wider than bytes
    std::vector<double> reals;
    // The coverage of the rows of blocks [covered_first, covered_end), known from the last strip
    // inside them: the strips that share a row of blocks ask for it once.
    int covered_first = -1;
    int covered_end = -1;
    std::vector<ColumnRun> empty, held;
};

class BandFile final : public GdalBandSource {
public:
    BandFile(const std::string& path, int band_number, const CountedValues& values)
        : path_(path), band_number_(band_number), values_(values)
    {
        register_drivers();
        auto first = std::make_unique<BandHandle>();
        first->dataset = open_raster(path);
        GDALDataset& dataset = *first->dataset;
        const int bands = dataset.GetRasterCount();
        if (band_number < 1 || band_number > bands)
            throw InputError("'" + path + "' has no band " + std::to_string(band_number) + ": it has " +
                             std::to_string(bands) + (bands == 1 ? " band" : " bands"));
        GDALRasterBand& band = *(first->band = dataset.GetRasterBand(band_number));
        const GDALDataType type = band.GetRasterDataType();
        if (GDALDataTypeIsComplex(type))
            throw InputError("band " + std::to_string(band_number) + " of '" + path + "' holds " +
                             GDALGetDataTypeName(type) +
                             " values; a mask or centerline band must hold integers or real numbers");
        georeference_ = georeference_of(dataset);
        nodata_ = integer_nodata(band);
        bytes_ = type == GDT_Byte;
        // A raster calculator's mask: 0 and 1 as reals, NaN or a nodata value outside the water.
        reals_ = GDALDataTypeIsFloating(type) != 0;
        int has_nodata = 0;
        const double nodata = band.GetNoDataValue(&has_nodata);
        if (has_nodata != 0)
            real_nodata_ = nodata;
        byte_flags_ = values_.byte_flags(nodata_);

        band.GetBlockSize(&block_columns_, &block_lines_);
        block_columns_ = std::max(block_columns_, 1);
        block_lines_ = std::max(block_lines_, 1);
        strip_lines_ = strip_lines_for_blocks(block_lines_, lines(), columns(), 1);
        double percent = 100.0;
        const CaughtErrors errors(path);  // a mosaic's file that is missing
        if ((band.GetDataCoverageStatus(0, 0, columns(), lines(), 0, &percent) & GDAL_DATA_COVERAGE_STATUS_UNIMPLEMENTED) == 0)
            held_share_ = percent / 100.0;
        errors.throw_if(false, "cannot read band " + std::to_string(band_number) + " of '" + path + "'");
        first->last_reader = std::this_thread::get_id();
        handles_.push_back(std::move(first));
    }

    int lines() const override { return georeference_.lines; }
    int columns() const override { return georeference_.columns; }
    int preferred_strip_lines() const override { return strip_lines_; }
    const Georeference& georeference() const override { return georeference_; }
    std::optional<long long> nodata() const override { return nodata_; }
    bool reads_in_any_order() const override { return true; }

    // A band of bytes is read as it is and told through a table; any other, as 64-bit integers,
    // beyond whose range an unsigned value saturates.
    void read(int first_line, int line_count, std::uint8_t* out) override
    {
        const Lease lease(*this);
        read_columns(lease.handle, first_line, line_count, {0, columns()}, out);
    }

    // Only the blocks GDAL does not know to be empty (a sparse GeoTIFF's missing tiles, the
    // tiles missing from a mosaic) are read, the runs of them side by side each in one call, so
    // that GDAL still decompresses a run's blocks on its threads. A strip may be a part of a row
    // of blocks: the row's blocks leave GDAL's cache with its last line read, never to be read again.
    std::vector<ColumnRun> read_sparse(int first_line, int line_count, std::uint8_t* out) override
    {
        const Lease lease(*this);
        BandHandle& handle = lease.handle;
        const int first_row = first_line / block_lines_;
        const int end_row = (first_line + line_count - 1) / block_lines_ + 1;
        if (first_row != handle.covered_first || end_row != handle.covered_end) {
            const CaughtErrors errors(path_);  // a mosaic's file that is missing
            cover_rows(handle, first_row, end_row);
            errors.throw_if(false, where_read(first_line, line_count));
        }
        for (const ColumnRun& run : handle.held)
            read_columns(handle, first_line, line_count, run, out);
        const int end = first_line + line_count;
        if (end % block_lines_ == 0 || end == lines())
            handle.band->FlushCache(false);
        return handle.empty;
    }

    double held_share() const override { return held_share_; }

private:
    // A handle lent to one read: the one this thread read with last when it is free, else any
    // free one, else a new one.
    struct Lease {
        explicit Lease(BandFile& owner) : file(owner), handle(owner.take_handle()) {}
        ~Lease()
        {
            const std::lock_guard lock(file.handles_mutex_);
            handle.busy = false;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        BandFile& file;
        BandHandle& handle;
    };

    BandHandle& take_handle()
    {
        const std::thread::id reader = std::this_thread::get_id();
        {
            const std::lock_guard lock(handles_mutex_);
            BandHandle* free = nullptr;
            for (const auto& handle : handles_)
                if (!handle->busy && (free == nullptr || handle->last_reader == reader))
                    free = handle.get();
            if (free != nullptr) {
                free->busy = true;
                free->last_reader = reader;
                return *free;
            }
        }
        auto opened = std::make_unique<BandHandle>();
        {
            const CaughtErrors errors(path_);
            const QuietWarnings told_at_the_first_opening;
            // Threads that read side by side each decode their own blocks: handing them to GDAL's
            // threads as well costs more in waking them than it gains.
            opened->dataset = open_dataset(path_, false);
            errors.throw_if(!opened->dataset, "cannot open '" + path_ + "' again to read it on another thread");
        }
        opened->band = opened->dataset->GetRasterBand(band_number_);
        opened->busy = true;
        opened->last_reader = reader;
        const std::lock_guard lock(handles_mutex_);
        handles_.push_back(std::move(opened));
        return *handles_.back();
    }

    // The runs of blocks in rows [first_row, end_row) that GDAL knows hold nothing, and the others.
    void cover_rows(BandHandle& handle, int first_row, int end_row) const
    {
        const int first_line = first_row * block_lines_;
        const int line_count = std::min(end_row * block_lines_, lines()) - first_line;
        handle.empty.clear();
        handle.held.clear();
        for (int first = 0; first < columns(); first += block_columns_) {
            const int count = std::min(block_columns_, columns() - first);
            const int status = handle.band->GetDataCoverageStatus(first, first_line, count, line_count, 0, nullptr);
            const bool nothing = (status & GDAL_DATA_COVERAGE_STATUS_EMPTY) != 0 &&
                                 (status & GDAL_DATA_COVERAGE_STATUS_DATA) == 0;
            std::vector<ColumnRun>& runs = nothing ? handle.empty : handle.held;
            if (!runs.empty() && runs.back().first + runs.back().count == first)
                runs.back().count += count;
            else
                runs.push_back({first, count});
        }
        handle.covered_first = first_row;
        handle.covered_end = end_row;
    }

    // The columns of run, in out's lines of columns() bytes.
    void read_columns(BandHandle& handle, int first_line, int line_count, ColumnRun run, std::uint8_t* out) const
    {
        const auto columns = static_cast<std::size_t>(this->columns());
        const auto width = static_cast<std::size_t>(run.count);
        const auto lines = static_cast<std::size_t>(line_count);
        if (bytes_) {
            read_as(handle, first_line, line_count, run, out + run.first, GDT_Byte, 1, columns);
            for (std::size_t l = 0; l < lines; ++l)
                for (std::uint8_t* p = out + l * columns + static_cast<std::size_t>(run.first); p != out + l * columns + static_cast<std::size_t>(run.first) + width; ++p)
                    *p = byte_flags_[*p];
            return;
        }
        if (reals_) {
            handle.reals.resize(lines * width);
            read_as(handle, first_line, line_count, run, handle.reals.data(), GDT_Float64, sizeof(double),
                    width * sizeof(double));
            for (std::size_t l = 0; l < lines; ++l)
                for (std::size_t k = 0; k < width; ++k)
                    out[l * columns + static_cast<std::size_t>(run.first) + k] = counts_real(handle.reals[l * width + k]);
            return;
        }
        handle.wide.resize(lines * width);
        read_as(handle, first_line, line_count, run, handle.wide.data(), GDT_Int64, sizeof(std::int64_t),
                width * sizeof(std::int64_t));
        for (std::size_t l = 0; l < lines; ++l)
            for (std::size_t k = 0; k < width; ++k) {
                const std::int64_t value = handle.wide[l * width + k];
                out[l * columns + static_cast<std::size_t>(run.first) + k] = values_.counts(value, nodata_) ? 1 : 0;
            }
    }

    // A whole number counts as the integer it is; a fraction only where every value but 0 counts.
    std::uint8_t counts_real(double value) const
    {
        if (std::isnan(value) || (real_nodata_ && value == *real_nodata_ && !values_.counts_nodata(nodata_)))
            return 0;
        if (std::trunc(value) == value && std::fabs(value) < 9e18)
            return values_.counts(static_cast<long long>(value)) ? 1 : 0;
        return values_.text().empty() ? 1 : 0;
    }

    void read_as(BandHandle& handle, int first_line, int line_count, ColumnRun run, void* out, GDALDataType type,
                 std::size_t pixel_bytes, std::size_t line_bytes) const
    {
        const CaughtErrors errors(path_);
        const GdalThreadErrors decoded(errors);  // on GDAL's threads
        const CPLErr result =
            handle.band->RasterIO(GF_Read, run.first, first_line, run.count, line_count, out, run.count, line_count,
                                  type, static_cast<GSpacing>(pixel_bytes), static_cast<GSpacing>(line_bytes), nullptr);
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
    std::mutex handles_mutex_;
    std::vector<std::unique_ptr<BandHandle>> handles_;
    Georeference georeference_;
    int strip_lines_ = 1;
    std::optional<long long> nodata_;
    bool bytes_ = false;
    std::array<std::uint8_t, 256> byte_flags_{};
    bool reals_ = false;
    std::optional<double> real_nodata_;
    int block_columns_ = 1;
    int block_lines_ = 1;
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
