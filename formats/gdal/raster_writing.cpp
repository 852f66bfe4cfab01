// Output rasters through GDAL: each format's driver found by the name's extension, its files
// found by a trial write, the values written strip by strip.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "cog_writing.h"
#include "errors.h"
#include "gdal_calls.h"
#include "gdal_module.h"
#include "georeferencing.h"

namespace talvane::gdal {

namespace {

// Picks a GDAL driver from the output name's extension, tries it on a small raster in a throwaway
// directory, and writes the real raster in strips. The trial in plan_output goes through the same
// GdalSink that create hands out, so both take the same path through driver, options and closing.
// A sink takes its lines from the top down by write and is completed by finish; one destroyed
// before that deletes what it wrote. For a driver that only copies, the sink fills a staged
// GeoTIFF, and finish makes the output from it.
template <class T>
constexpr GDALDataType gdal_type()
{
    // Every type other than the two tested here falls through to Float64, so a new sample type
    // needs a branch of its own.
    if constexpr (std::is_same_v<T, std::int32_t>)
        return GDT_Int32;
    else if constexpr (std::is_same_v<T, float>)
        return GDT_Float32;
    else
        return GDT_Float64;
}

std::string lower_extension(const std::string& path)
{
    // The library returns the extension with its dot, which is cut off below: "out/Map.TIF" ends
    // as "tif". A name that is nothing but ".tif" counts as having no extension and gives an empty
    // string.
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes outside ASCII.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool is_tiff(const std::string& extension)
{
    return extension == "tif" || extension == "tiff";
}

bool writes_rasters(GDALDriver& driver)
{
    // A capability counts by being present, whatever its value. Either way of writing will do, as
    // GdalSink stages a file for drivers without Create.
    return driver.GetMetadataItem(GDAL_DCAP_RASTER) != nullptr &&
           (driver.GetMetadataItem(GDAL_DCAP_CREATE) != nullptr ||
            driver.GetMetadataItem(GDAL_DCAP_CREATECOPY) != nullptr);
}

std::vector<std::string> words(const char* text)
{
    std::vector<std::string> list;
    // A metadata item that is not set comes as null and gives an empty list. The CPLStringList
    // takes over the tokens and frees them.
    const CPLStringList tokens(CSLTokenizeString(text != nullptr ? text : ""));
    for (int k = 0; k < tokens.size(); ++k)
        list.emplace_back(tokens[k]);
    return list;
}

GDALDriver& driver_named(const char* name)
{
    GDALDriver* const driver = GetGDALDriverManager()->GetDriverByName(name);
    if (driver == nullptr)
        throw FileError(std::string("this GDAL has no ") + name + " driver");
    return *driver;
}

// The driver that writes rasters named .extension, the first that claims it; none when no driver
// does.
GDALDriver* driver_claiming(const std::string& extension, bool cloud_optimized)
{
    register_drivers();
    // Here the extension alone does not decide: the COG driver is asked for by name, and any other
    // extension gives none.
    if (cloud_optimized)
        return is_tiff(extension) ? &driver_named("COG") : nullptr;
    // GeoTIFF is fetched by name before the search, so the order in which drivers are registered
    // cannot hand .tif to another driver that claims it.
    if (is_tiff(extension))
        return &driver_named("GTiff");
    GDALDriverManager& drivers = *GetGDALDriverManager();
    // An empty extension skips the whole search, and the caller gets null.
    for (int k = 0; k < drivers.GetDriverCount() && !extension.empty(); ++k) {
        GDALDriver& driver = *drivers.GetDriver(k);
        const std::vector<std::string> extensions = words(driver.GetMetadataItem(GDAL_DMD_EXTENSIONS));
        if (writes_rasters(driver) && std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            return &driver;
    }
    return nullptr;
}

// "GTiff (.tif .tiff), HFA (.img), ...": each driver that claims an extension and passes the
// test, with the extensions that lead to it.
std::string drivers_by_extension(const std::function<bool(GDALDriver&, const std::string& extension)>& writes)
{
    GDALDriverManager& drivers = *GetGDALDriverManager();
    std::string listed;
    for (int k = 0; k < drivers.GetDriverCount(); ++k) {
        GDALDriver& driver = *drivers.GetDriver(k);
        std::vector<std::string> extensions;
        for (const std::string& extension : words(driver.GetMetadataItem(GDAL_DMD_EXTENSIONS)))
            if (driver_claiming(extension, false) == &driver)
                extensions.push_back(extension);
        // Each extension tried: a driver may write some of its kinds and not others (SAGA's
        // compressed .sg-grd-z).
        std::erase_if(extensions, [&](const std::string& extension) { return !writes(driver, extension); });
        if (extensions.empty())
            continue;
        listed += std::string(listed.empty() ? "" : ", ") + driver.GetDescription() + " (";
        for (std::size_t e = 0; e < extensions.size(); ++e)
            listed += (e == 0 ? "." : " .") + extensions[e];
        listed += ")";
    }
    return listed;
}

std::string no_driver_for(const std::string& path, const std::string& extension)
{
    return "'" + path + "': no GDAL driver writes rasters " +
           (extension.empty() ? std::string("named without an extension") : "named ." + extension);
}

GDALDriver& driver_for(const std::string& path, bool cloud_optimized)
{
    const std::string extension = lower_extension(path);
    // Tested ahead of the search so that a wrong name for a Cloud-Optimized GeoTIFF gets this
    // message and not the list of drivers.
    if (cloud_optimized && !is_tiff(extension))
        throw InputError("'" + path + "': a Cloud-Optimized GeoTIFF is named .tif or .tiff");
    if (GDALDriver* const driver = driver_claiming(extension, cloud_optimized))
        return *driver;
    throw InputError(no_driver_for(path, extension) + "; the drivers that write rasters, by extension: " +
                     drivers_by_extension([](GDALDriver&, const std::string&) { return true; }));
}

// The user's NAME=VALUE options replace the defaults of the same name.
CPLStringList creation_options(std::initializer_list<const char*> defaults, const std::vector<std::string>& given)
{
    CPLStringList options;
    for (const char* option : defaults)
        options.AddString(option);
    for (const std::string& option : given) {
        // The first equals sign divides name from value, so "A=B=C" sets A to "B=C". An option
        // without one, or with nothing before it, is refused.
        const std::size_t equals = option.find('=');
        if (equals == std::string::npos || equals == 0)
            throw InputError("the creation option '" + option + "' is not of the form NAME=VALUE");
        // SetNameValue overwrites an entry of the same name, which is why the defaults have to be
        // in the list before this loop.
        options.SetNameValue(option.substr(0, equals).c_str(), option.substr(equals + 1).c_str());
    }
    return options;
}

bool writes_by_copying(GDALDriver& driver)
{
    // Looking for Create alone is enough for a driver found by the search in driver_claiming,
    // since that one has CreateCopy if it lacks Create. A driver with both is written directly.
    return driver.GetMetadataItem(GDAL_DCAP_CREATE) == nullptr;
}

}  // namespace

std::string hidden_file_beside(const std::string& path, const std::string& shown_name)
{
    const std::filesystem::path final_path(path);
    std::string hidden = final_path.filename().string();
    hidden.insert(0, 1, '.');
    hidden += ".XXXXXX.tif";
    std::string name = (final_path.parent_path() / hidden).string();
    const int descriptor = ::mkstemps(name.data(), 4);
    if (descriptor < 0)
        throw FileError("cannot create a file in the directory of '" + shown_name + "': " + std::strerror(errno));
    ::close(descriptor);
    return name;
}

namespace {

// Removes an output with every file GDAL lists for it, as far as it exists.
void remove_gdal_output(const std::string& path) noexcept
{
    register_drivers();
    const CaughtErrors ignored;
    VSIStatBufL status;
    // Nothing at path is no error: cleaning up may run twice, or before a file was made.
    if (VSIStatL(path.c_str(), &status) != 0)
        return;
    // With a null driver GDAL must recognise the file to delete it. A file cut short may not be
    // recognised, so it is then unlinked by itself.
    if (GDALDeleteDataset(nullptr, path.c_str()) != CE_None)
        VSIUnlink(path.c_str());
}

// Where the format cannot keep one of them, the values are written all the same.
void describe_band(GDALRasterBand& band, const BandMeaning& meaning)
{
    const CaughtErrors unsupported;
    if (!meaning.unit.empty())
        band.SetUnitType(meaning.unit.c_str());
    if (!meaning.description.empty())
        band.SetDescription(meaning.description.c_str());
    if (meaning.scale) {
        band.SetScale(*meaning.scale);
        band.SetOffset(0.0);
    }
}

// What a copy reports to, and what stopped it: no exception may cross GDAL's frames.
struct CopyProgress {
    const std::function<void(double)>& report;
    std::exception_ptr stopped;
};

int CPL_STDCALL report_copy(double fraction, const char*, void* data)
{
    auto& progress = *static_cast<CopyProgress*>(data);
    try {
        progress.report(fraction);
        return TRUE;
    } catch (...) {
        progress.stopped = std::current_exception();
        return FALSE;
    }
}

// Text formats whose readers do not take back the NaN their writers write (GSAG's once the raster
// passes a few hundred pixels, ZMap's as 0): a value the format keeps as its nodata stands for no
// value there instead, GSAG's own blank.
template <class T>
std::optional<T> nan_stand_in(GDALDriver& driver, double nodata)
{
    if constexpr (std::is_floating_point_v<T>) {
        const std::string name = driver.GetDescription();
        if (std::isnan(nodata) && name == "GSAG")
            return static_cast<T>(1.70141e38);
        if (std::isnan(nodata) && name == "ZMap")
            return static_cast<T>(-99999.0);
    }
    return std::nullopt;
}

template <class T>
class GdalSink : public LineSink<T> {
public:
    GdalSink(const std::string& path, const Georeference& grid, double nodata, const GdalOutputOptions& options)
        : path_(path), name_(options.shown_name.empty() ? path : options.shown_name), grid_(grid), options_(options),
          driver_(&driver_for(name_, options.cloud_optimized)), nan_stand_in_(nan_stand_in<T>(*driver_, nodata))
    {
        const bool is_tiff_driver = std::string(driver_->GetDescription()) == "GTiff";
        const char* const types = driver_->GetMetadataItem(GDAL_DMD_CREATIONDATATYPES);
        const std::vector<std::string> held = words(types);
        const std::string type_name = GDALGetDataTypeName(gdal_type<T>());
        if (types != nullptr && std::find(held.begin(), held.end(), type_name) == held.end())
            throw InputError("'" + name_ + "': " + driver_->GetDescription() + " cannot hold " + type_name +
                             " values, only " + types);
        copying_ = writes_by_copying(*driver_);
        const char* const predictor = gdal_type<T>() == GDT_Int32 ? "PREDICTOR=2" : "PREDICTOR=3";
        const std::string threads_option = "NUM_THREADS=" + gdal_thread_count();
        const char* const threads = threads_option.c_str();
        CPLStringList options_now;
        if (copying_) {
            writing_path_ = options.staging_path.empty() ? hidden_file_beside(path, name_) : options.staging_path;
            options_now = creation_options({"TILED=YES", "COMPRESS=DEFLATE", "ZLEVEL=1", predictor,
                                            threads, "BIGTIFF=IF_SAFER", "SPARSE_OK=TRUE"},
                                           {});
        } else {
            writing_path_ = path;
            options_now = is_tiff_driver ? creation_options({"TILED=YES", "COMPRESS=DEFLATE", predictor,
                                                             threads, "BIGTIFF=IF_SAFER", "SPARSE_OK=TRUE"},
                                                            options.creation_options)
                                         : creation_options({}, options.creation_options);
        }
        const std::string cog_block_size = "BLOCKSIZE=" + std::to_string(default_cog_block_side);
        if (copying_)
            copy_options_ = driver_->GetDescription() == std::string("COG")
                                ? creation_options({"COMPRESS=DEFLATE", "PREDICTOR=YES", threads,
                                                    cog_block_size.c_str(), "BIGTIFF=IF_SAFER", "RESAMPLING=AVERAGE",
                                                    "SPARSE_OK=TRUE"},
                                                   options.creation_options)
                                : creation_options({}, options.creation_options);
        GDALDriver& writer = copying_ ? driver_named("GTiff") : *driver_;
        const CaughtErrors errors(name_);
        dataset_.reset(writer.Create(writing_path_.c_str(), grid.columns, grid.lines, 1, gdal_type<T>(),
                                     options_now.List()));
        if (!dataset_) {
            discard();
            errors.throw_if(true, "cannot create '" + name_ + "' as " + driver_->GetDescription());
        }
        band_ = dataset_->GetRasterBand(1);
        {
            const CaughtErrors unsupported;  // a format without nodata still takes the values
            band_->SetNoDataValue(nan_stand_in_ ? static_cast<double>(*nan_stand_in_) : nodata);
        }
        describe_band(*band_, options.band);
        if (grid.geotransform) {
            std::array<double, 6> transform = *grid.geotransform;
            dataset_->SetGeoTransform(transform.data());
        }
        if (!grid.crs_wkt.empty()) {
            OGRSpatialReference crs;
            crs.importFromWkt(grid.crs_wkt.c_str());
            crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            dataset_->SetSpatialRef(&crs);
        }
        if (errors.any()) {
            discard();
            errors.throw_if(true, "cannot create '" + name_ + "'");
        }
        band_->GetBlockSize(&block_columns_, &block_lines_);
        strip_lines_ = strip_lines_for_blocks(block_lines_, grid.lines, grid.columns, sizeof(T));
        held_blocks_.assign(static_cast<std::size_t>((grid.columns + block_columns_ - 1) / block_columns_), 0);
        nodata_ = nodata;
        // A GeoTIFF that may leave blocks out reads each missing one as nodata.
        sparse_ = (copying_ || is_tiff_driver) && CPLTestBool(options_now.FetchNameValueDef("SPARSE_OK", "FALSE"));
    }

    ~GdalSink() override
    {
        // Reached without finish when writing failed or was given up, so no half-written file
        // stays behind.
        if (!finished_)
            discard();
    }

    int lines() const override { return grid_.lines; }
    int columns() const override { return grid_.columns; }
    int preferred_strip_lines() const override { return strip_lines_; }

    void write(int first_line, int line_count, const T* values) override
    {
        values = stood_in(values, line_count);
        const CaughtErrors errors(name_);
        const GdalThreadErrors compressed(errors);  // on GDAL's threads
        const CPLErr result = band_->RasterIO(GF_Write, 0, first_line, grid_.columns, line_count,
                                              const_cast<T*>(values), grid_.columns, line_count, gdal_type<T>(), 0, 0,
                                              nullptr);
        errors.throw_if(result != CE_None, "cannot write '" + name_ + "'");
        flush_complete_blocks(first_line + line_count);
    }

    int sparse_block_columns() const override { return sparse_ ? block_columns_ : 0; }

    int part_strip_lines() const override { return sparse_ ? block_lines_ : 0; }

    // A strip that is a part of its row of blocks writes the blocks that reach past the raster's
    // edge (the last column, the last row) into blocks of its own, handed to the driver whole with
    // the row: a block written whole keeps the padding it always had, one written in parts another.
    void write_sparse(int first_line, int line_count, const T* values, const std::vector<ColumnRun>& held) override
    {
        values = stood_in(values, line_count);
        const CaughtErrors errors(name_);
        const auto line_bytes = static_cast<GSpacing>(grid_.columns) * static_cast<GSpacing>(sizeof(T));
        const int row_start = first_line / block_lines_ * block_lines_;
        const int row_end = std::min(row_start + block_lines_, grid_.lines);
        const bool part = first_line + line_count <= row_end && (first_line > row_start || first_line + line_count < row_end);
        const int last_column = (grid_.columns - 1) / block_columns_;
        const bool padded_row = row_start + block_lines_ > grid_.lines;
        const bool padded_column = (last_column + 1) * block_columns_ > grid_.columns;
        const auto write = [&](int first, int count) {
            const CPLErr result = band_->RasterIO(GF_Write, first, first_line, count, line_count,
                                                  const_cast<T*>(values + first), count, line_count, gdal_type<T>(),
                                                  sizeof(T), line_bytes, nullptr);
            errors.throw_if(result != CE_None, "cannot write '" + name_ + "'");
        };
        for (const ColumnRun& run : held) {
            for (int x = run.first / block_columns_; x * block_columns_ < run.first + run.count; ++x)
                held_blocks_[static_cast<std::size_t>(x)] = 1;
            if (!part || (!padded_row && (!padded_column || run.first + run.count < grid_.columns))) {
                write(run.first, run.count);
                continue;
            }
            const int first_staged = padded_row ? run.first : last_column * block_columns_;
            if (run.first < first_staged)
                write(run.first, first_staged - run.first);
            for (int x = first_staged / block_columns_; x * block_columns_ < run.first + run.count; ++x)
                stage(x, first_line - row_start, line_count, values);
        }
        flush_complete_blocks(first_line + line_count, true);
    }

    void finish() override
    {
        {
            const CaughtErrors errors(name_);
            const GdalThreadErrors compressed(errors);
            // The band's flush tells a failed write that a buffered file only meets there, the
            // disk full under it; some drivers do not tell it when they close.
            const bool flushed = band_->FlushCache(false) == CE_None;
            dataset_->FlushCache(false);
            dataset_.reset();
            if (!flushed || errors.any()) {
                discard();
                throw FileError("cannot write '" + name_ + "': " + errors.text("the data did not reach the disk; is it full?"));
            }
        }
        if (copying_)
            copy_staged();
        if (!tells_every_failure())
            check_read_back();
        finished_ = true;
    }

private:
    // Lines [line, line + line_count) of the row under way, of block x, into its own block, which
    // starts as the blank value everywhere, as a strip's held blocks do.
    void stage(int x, int line, int line_count, const T* values)
    {
        const int first = x * block_columns_;
        const int width = std::min(block_columns_, grid_.columns - first);
        std::vector<T>& block = staged_[x];
        if (block.empty())
            block.assign(static_cast<std::size_t>(block_lines_) * static_cast<std::size_t>(width),
                         nan_stand_in_ ? *nan_stand_in_ : static_cast<T>(nodata_));
        for (int l = 0; l < line_count; ++l)
            std::copy_n(values + static_cast<std::size_t>(l) * static_cast<std::size_t>(grid_.columns) +
                            static_cast<std::size_t>(first),
                        width, block.data() + static_cast<std::size_t>(line + l) * static_cast<std::size_t>(width));
    }

    // The strip of line_count lines at values, NaN replaced by the format's stand-in where it has one.
    const T* stood_in(const T* values, int line_count)
    {
        if (!nan_stand_in_)
            return values;
        const std::size_t count = static_cast<std::size_t>(line_count) * static_cast<std::size_t>(grid_.columns);
        stood_in_.assign(values, values + count);
        std::replace_if(stood_in_.begin(), stood_in_.end(), [](T value) { return std::isnan(value); }, *nan_stand_in_);
        return stood_in_.data();
    }

    // Hands every block above line_end to the driver at once, so that it compresses them on its
    // threads while the next lines are made, not all at the end; of sparse strips, those written
    // since the last row was handed on, the only ones written. A row may take several strips.
    void flush_complete_blocks(int line_end, bool sparse = false)
    {
        const int block_rows = line_end == grid_.lines ? (line_end + block_lines_ - 1) / block_lines_
                                                        : line_end / block_lines_;
        if (flushed_block_rows_ >= block_rows)
            return;
        const CaughtErrors errors(name_);
        for (auto& [x, block] : staged_) {
            const int first = x * block_columns_;
            const int width = std::min(block_columns_, grid_.columns - first);
            const int first_line = flushed_block_rows_ * block_lines_;
            const int lines = std::min(block_lines_, grid_.lines - first_line);
            errors.throw_if(band_->RasterIO(GF_Write, first, first_line, width, lines, block.data(), width, lines,
                                            gdal_type<T>(), 0, 0, nullptr) != CE_None,
                            "cannot write '" + name_ + "'");
        }
        staged_.clear();
        for (; flushed_block_rows_ < block_rows; ++flushed_block_rows_)
            for (std::size_t x = 0; x < held_blocks_.size(); ++x)
                if (!sparse || held_blocks_[x] != 0)
                    errors.throw_if(band_->FlushBlock(static_cast<int>(x), flushed_block_rows_) != CE_None,
                                    "cannot write '" + name_ + "'");
        std::fill(held_blocks_.begin(), held_blocks_.end(), std::uint8_t{0});
    }

    // GDAL's GeoTIFF writers check every write and the close; other drivers may leave a write
    // that failed untold when they close their files, the disk full under a buffered write.
    bool tells_every_failure() const
    {
        const std::string driver = driver_->GetDescription();
        return driver == "GTiff" || driver == "COG";
    }

    // Reads the complete output back, strip by strip, so that a file cut short is told.
    void check_read_back()
    {
        const CaughtErrors errors(name_);
        // What the driver warns of as it opens the file (HFA of a NaN nodata it gives back all the
        // same) is no news to the user: the values read back are.
        const QuietWarnings read_as_it_can;
        GDALDatasetUniquePtr written(GDALDataset::Open(path_.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        bool whole = written && written->GetRasterCount() >= 1 && written->GetRasterXSize() == grid_.columns &&
                     written->GetRasterYSize() == grid_.lines;
        if (whole) {
            GDALRasterBand& band = *written->GetRasterBand(1);
            int block_columns = 1, block_lines = 1;
            band.GetBlockSize(&block_columns, &block_lines);
            const int strip = strip_lines_for_blocks(block_lines, grid_.lines, grid_.columns, sizeof(T));
            std::vector<T> values(static_cast<std::size_t>(strip) * static_cast<std::size_t>(grid_.columns));
            for (int line = 0; whole && line < grid_.lines; line += strip) {
                const int count = std::min(strip, grid_.lines - line);
                whole = band.RasterIO(GF_Read, 0, line, grid_.columns, count, values.data(), grid_.columns, count,
                                      gdal_type<T>(), 0, 0, nullptr) == CE_None;
            }
        }
        written.reset();
        if (!whole || errors.any()) {
            discard();
            remove_gdal_output(path_);
            throw FileError("cannot write '" + name_ + "' as " + driver_->GetDescription() +
                            ": what was written does not read back whole (" +
                            named_as_shown(errors.text("GDAL gave no reason"), path_, name_) + ")");
        }
    }

    // Formats that GDAL writes only by copying are made from the staged GeoTIFF at the end.
    void copy_staged()
    {
        const CaughtErrors errors(name_);
        const GdalThreadErrors copied_on_threads(errors);
        GDALDatasetUniquePtr staged(GDALDataset::Open(writing_path_.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
        GDALDatasetUniquePtr copy;
        CopyProgress progress{options_.copy_progress, nullptr};
        if (staged)
            copy.reset(driver_->CreateCopy(path_.c_str(), staged.get(), FALSE, copy_options_.List(),
                                           options_.copy_progress ? report_copy : GDALDummyProgress,
                                           options_.copy_progress ? &progress : nullptr));
        if (copy)
            copy->FlushCache(false);
        const bool copied = copy != nullptr;
        copy.reset();
        staged.reset();
        if (!copied || errors.any() || progress.stopped) {
            discard();
            remove_gdal_output(path_);
            if (progress.stopped)
                std::rethrow_exception(progress.stopped);
            throw FileError("cannot write '" + name_ + "' as " + driver_->GetDescription() + ": " +
                            named_as_shown(errors.text(), path_, name_));
        }
        remove_gdal_output(writing_path_);
    }

    void discard() noexcept
    {
        const CaughtErrors ignored;
        // The dataset must be closed first, or closing it could write to the file again after its
        // removal.
        dataset_.reset();
        remove_gdal_output(writing_path_);
    }

    std::string path_, name_, writing_path_;
    Georeference grid_;
    GdalOutputOptions options_;
    GDALDriver* driver_;
    std::optional<T> nan_stand_in_;
    std::vector<T> stood_in_;
    bool copying_ = false;
    CPLStringList copy_options_;
    GDALDatasetUniquePtr dataset_;
    GDALRasterBand* band_ = nullptr;
    int block_columns_ = 1, block_lines_ = 1;
    int flushed_block_rows_ = 0;
    std::vector<std::uint8_t> held_blocks_;  // per block column, of the row under way
    std::map<int, std::vector<T>> staged_;    // the row's blocks past the edge, by block column
    double nodata_ = 0.0;
    int strip_lines_ = 1;
    bool sparse_ = false;
    bool finished_ = false;
};

// A Cloud-Optimized GeoTIFF that the options let this program lay out itself is; any other is
// copied by GDAL's driver from a staged GeoTIFF.
template <class T>
std::unique_ptr<LineSink<T>> sink_for(const std::string& path, const Georeference& grid, double nodata,
                                      const GdalOutputOptions& options)
{
    driver_for(options.shown_name.empty() ? path : options.shown_name, options.cloud_optimized);
    if (options.cloud_optimized && writes_cog_itself(options.creation_options, std::is_integral_v<T>))
        return create_cog_sink<T>(path, grid, nodata, options);
    return std::make_unique<GdalSink<T>>(path, grid, nodata, options);
}

namespace fs = std::filesystem;

// A private directory beside an output for trial writes, removed with all it holds.
class TrialDirectory {
public:
    TrialDirectory(const std::string& output, const std::string& shown_name)
    {
        const fs::path final_path(output);
        // The X's are replaced by mkdtemp in path_ itself. Being beside the output, the trial also
        // finds out early that the directory is missing or cannot be written.
        path_ = (final_path.parent_path() / ("." + final_path.filename().string() + ".XXXXXX")).string();
        if (::mkdtemp(path_.data()) == nullptr)
            throw FileError("cannot create a file in the directory of '" + shown_name + "': " + std::strerror(errno));
    }
    // fs::remove deletes only an empty directory, so it is cleared first. Errors go into a code,
    // as a destructor must not throw.
    ~TrialDirectory() { clear(); std::error_code ignored; fs::remove(path_, ignored); }
    // Two copies would both remove the same directory.
    TrialDirectory(const TrialDirectory&) = delete;
    TrialDirectory& operator=(const TrialDirectory&) = delete;

    const std::string& path() const { return path_; }
    void clear() const noexcept
    {
        std::error_code ignored;
        for (fs::directory_iterator entry(path_, ignored), end; !ignored && entry != end; entry.increment(ignored))
            fs::remove_all(entry->path(), ignored);
    }

private:
    std::string path_;
};

// The trial raster: values across the range altitudes take, in centimetres for integers and in
// metres with a fraction for floating-point values, and one nodata.
constexpr int trial_side = 4;
template <class T>
std::vector<T> trial_values(double nodata)
{
    std::vector<T> values(trial_side * trial_side);
    for (std::size_t k = 0; k < values.size(); ++k) {
        // For integers the values run from -42017 at k = 0 to -42017 + 61873 * 15 = 886078 at k =
        // 15; floating-point types get -420.17 to 8860.78.
        const std::int64_t centimetres = -42017 + 61873 * static_cast<std::int64_t>(k);
        if constexpr (std::is_integral_v<T>)
            values[k] = static_cast<T>(centimetres);
        else
            values[k] = static_cast<T>(static_cast<double>(centimetres) / 100.0);
    }
    values[5] = static_cast<T>(nodata);
    return values;
}

bool is_nodata(double value, double nodata)
{
    // NaN does not compare equal even to itself, so a NaN nodata needs a test of its own.
    return std::isnan(nodata) ? std::isnan(value) : value == nodata;
}

// The trial raster on the result's grid: its geotransform and coordinate system.
Georeference trial_grid(const Georeference& grid)
{
    return {trial_side, trial_side, grid.geotransform, grid.crs_wkt};
}

// Why the values read back from the raster at path differ from those written; empty when they do
// not. read: its georeference; scale: its band's scale, none when it has none.
template <class T>
std::string values_read_back(const std::string& path, const std::vector<T>& written, double nodata,
                             Georeference& read, std::optional<double>& scale)
{
    const CaughtErrors errors;
    const GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!dataset || dataset->GetRasterCount() < 1 || dataset->GetRasterXSize() != trial_side ||
        dataset->GetRasterYSize() != trial_side)
        return errors.text("it does not open as the raster written");
    read = georeference_of(*dataset);
    GDALRasterBand& band = *dataset->GetRasterBand(1);
    std::vector<double> values(written.size());
    if (band.RasterIO(GF_Read, 0, 0, trial_side, trial_side, values.data(), trial_side, trial_side, GDT_Float64, 0, 0,
                      nullptr) != CE_None)
        return errors.text("its values cannot be read");
    int has_nodata = FALSE, has_scale = FALSE;
    const double read_nodata = band.GetNoDataValue(&has_nodata);
    const double read_scale = band.GetScale(&has_scale);
    scale = has_scale != FALSE ? std::optional<double>(read_scale) : std::nullopt;
    // A floating-point value comes back whole when it reads as the same T: a format that keeps it as
    // text keeps it to the digits that T needs.
    const auto same = [](double read_value, T value) {
        if constexpr (std::is_floating_point_v<T>)
            return std::fabs(read_value) <= std::numeric_limits<T>::max() && static_cast<T>(read_value) == value;
        else
            return read_value == static_cast<double>(value);
    };
    for (std::size_t k = 0; k < written.size(); ++k) {
        const auto value = static_cast<double>(written[k]);
        const bool read_as_nodata =
            (has_nodata != FALSE && is_nodata(values[k], read_nodata)) || is_nodata(values[k], nodata);
        if (is_nodata(value, nodata) ? !read_as_nodata : !same(values[k], written[k])) {
            char given_back[80];
            std::snprintf(given_back, sizeof given_back, "%.10g for %.10g", values[k], value);
            return "it gives back " + std::string(given_back);
        }
    }
    return {};
}

// What of grid's georeference the driver does not give back in read, for messages: a geotransform
// lost or another coordinate system given back is a refusal, a coordinate system lost a warning.
struct GeoreferenceLost {
    std::string refused, crs;
};
GeoreferenceLost georeference_lost(const Georeference& grid, const Georeference& read)
{
    GeoreferenceLost lost;
    if (grid.geotransform && !same_geotransform(grid.geotransform, read.geotransform)) {
        const std::array<double, 6>& g = *grid.geotransform;
        const bool rotated = g[2] != 0.0 || g[4] != 0.0;
        lost.refused = "does not keep the grid's geotransform" +
                            std::string(rotated && read.geotransform ? " (its rotation)" : "") + ": it gives back " +
                            geotransform_text(read.geotransform) + " for " + geotransform_text(grid.geotransform);
    }
    if (!grid.crs_wkt.empty() && !same_crs(grid.crs_wkt, read.crs_wkt)) {
        const std::string kept = "does not keep the coordinate system " + crs_description(grid.crs_wkt);
        if (read.crs_wkt.empty())
            lost.crs = kept + ": the result is written without one";
        else  // the result would lie elsewhere on the ground
            lost.refused = kept + ": it gives back " + crs_description(read.crs_wkt);
    } else if (grid.crs_wkt.empty() && places_on_the_earth(read.crs_wkt)) {
        // A grid of no system laid somewhere on the earth (GTX's longitude and latitude).
        lost.refused = "gives back the coordinate system " + crs_description(read.crs_wkt) + " for a grid that has none";
    }
    return lost;
}

// Writes the trial raster at file_name in the trial directory as the output would be written,
// under a temporary name of the output's form, then gives its files their final names and reads
// it back. Throws InputError naming shown_name, with why the driver cannot write the output.
// shown_name: the output's name, which tells the sink its driver.
template <class T>
GdalOutputPlan write_trial(GDALDriver& driver, const TrialDirectory& directory, const std::string& file_name,
                           const std::string& shown_name, const Georeference& grid, double nodata,
                           const GdalOutputOptions& options)
{
    const fs::path at(directory.path()), final_name(file_name);
    constexpr const char* random_part = ".XTRIAL";  // where a temporary name has its six random characters
    const std::string stem = "." + final_name.stem().string() + random_part;
    const std::string refused = "'" + shown_name + "': GDAL's " + driver.GetDescription() + " driver ";
    GdalOutputPlan plan{driver.GetDescription(), {}, writes_by_copying(driver), {}};
    GdalOutputOptions trial = options;
    trial.shown_name = shown_name;
    trial.copy_progress = nullptr;
    trial.staging_path = plan.staged ? (at / ("." + file_name + random_part + ".tif")).string() : "";
    const std::vector<T> values = trial_values<T>(nodata);
    std::string failure;
    // The run creates an output's temporary file, empty, before the driver writes it: some drivers
    // do not write over a file.
    const std::string trial_path = (at / (stem + final_name.extension().string())).string();
    if (const int created = ::open(trial_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600); created >= 0)
        ::close(created);
    try {
        const std::unique_ptr<LineSink<T>> sink = sink_for<T>(trial_path, trial_grid(grid), nodata, trial);
        sink->write(0, trial_side, values.data());
        sink->finish();
    } catch (const InputError&) {
        throw;  // the format cannot hold the values, or an option is wrong: the message says which
    } catch (const FileError& e) {
        // Told below unless what is left of its files says more; GDAL's reason names the trial's file.
        failure = named_as_shown(e.what(), trial_path, shown_name);
    }
    std::vector<fs::path> written;
    for (const fs::directory_entry& entry : fs::directory_iterator(at)) {
        const std::string name = entry.path().filename().string();
        const std::string beside = (fs::path(shown_name).parent_path() / name).string();
        if (entry.is_directory())
            throw InputError(refused + "writes the directory '" + beside +
                             "' with it: a tree of files cannot be written under temporary names and renamed");
        if (name != stem && !name.starts_with(stem + "."))
            throw InputError(refused + "writes '" + beside +
                             "' with it, a file not named after it that cannot be written under a temporary name");
        written.push_back(entry.path());
    }
    if (!failure.empty())
        throw InputError("GDAL's " + plan.driver + " driver: " + failure);
    for (const fs::path& file : written) {
        const std::string suffix = file.filename().string().substr(stem.size());
        std::error_code error;
        fs::rename(file, at / (final_name.stem().string() + suffix), error);
        if (error)
            throw FileError("cannot rename a file in '" + directory.path() + "': " + error.message());
        if (final_name.stem().string() + suffix != file_name)
            plan.files_beside.push_back(suffix);
    }
    std::sort(plan.files_beside.begin(), plan.files_beside.end());
    Georeference read;
    std::optional<double> scale;
    if (const std::string wrong = values_read_back((at / final_name).string(), values, nodata, read, scale);
        !wrong.empty())
        throw InputError(refused + "does not give back the raster it writes once its files have their final names: " +
                         wrong);
    // A reader would take the stored hundredths for the unit itself: a file outlives any warning.
    if (options.band.scale && scale != options.band.scale)
        throw InputError(refused + "does not keep the band's scale, which takes its whole centimetres to metres: "
                                   "a reader would take them for metres (--ot Float32 writes metres)");
    const GeoreferenceLost lost = georeference_lost(trial_grid(grid), read);
    if (!lost.refused.empty())
        throw InputError(refused + lost.refused);
    if (!lost.crs.empty())
        plan.loses = refused + lost.crs;
    return plan;
}

// 0 when a file of a few tens of kilobytes can be written in directory, else why not (ENOSPC,
// EDQUOT, EFBIG under the file-size limit): a trial write that fails for want of room says nothing
// of the format.
int room_for_a_trial(const TrialDirectory& directory)
{
    const std::string probe = directory.path() + "/room";
    const int file = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0)
        return errno;
    const std::vector<char> zeros(64 * 1024);
    std::size_t written = 0;
    int error = 0;
    while (written < zeros.size() && error == 0) {
        const ssize_t wrote = ::write(file, zeros.data() + written, zeros.size() - written);
        if (wrote > 0)
            written += static_cast<std::size_t>(wrote);
        else if (wrote < 0 && errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(file) != 0)
        error = errno;
    ::close(file);
    ::unlink(probe.c_str());
    return error;
}

template <class T>
GdalOutputPlan plan_output(const std::string& path, const Georeference& grid, double nodata,
                           const GdalOutputOptions& options)
{
    const std::string shown = options.shown_name.empty() ? path : options.shown_name;
    const std::string extension = lower_extension(shown);
    if (options.cloud_optimized && !is_tiff(extension))
        throw InputError("'" + shown + "': a Cloud-Optimized GeoTIFF is named .tif or .tiff");
    const QuietWarnings quiet;  // the real write says them
    GDALDriver* const driver = driver_claiming(extension, options.cloud_optimized);
    const TrialDirectory directory(path, shown);
    std::string refusal;
    try {
        if (driver != nullptr)
            return write_trial<T>(*driver, directory, fs::path(shown).filename().string(), shown, grid, nodata, options);
        refusal = no_driver_for(shown, extension);
    } catch (const InputError& e) {
        refusal = e.what();
    }
    directory.clear();
    if (const int error = room_for_a_trial(directory); error != 0)
        throw FileError("cannot write '" + shown + "': " + std::strerror(error));
    const fs::path shown_path(shown);
    const std::string writable = drivers_by_extension([&](GDALDriver& candidate, const std::string& extension_of) {
        directory.clear();
        const std::string name = shown_path.stem().string() + "." + extension_of;
        GdalOutputOptions meaning_only;
        meaning_only.band = options.band;
        try {
            write_trial<T>(candidate, directory, name, (shown_path.parent_path() / name).string(), grid, nodata,
                           meaning_only);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
    throw InputError(refusal + "; the drivers that can write the result, by extension: " + writable);
}

template <class T>
class Writer final : public GdalWriter<T> {
public:
    GdalOutputPlan plan(const std::string& path, const Georeference& grid, double nodata,
                        const GdalOutputOptions& options) const override
    {
        return plan_output<T>(path, grid, nodata, options);
    }
    std::unique_ptr<LineSink<T>> create(const std::string& path, const Georeference& grid, double nodata,
                                        const GdalOutputOptions& options) const override
    {
        return sink_for<T>(path, grid, nodata, options);
    }
};

}  // namespace

template <class T>
std::unique_ptr<LineSink<T>> create_geotiff_sink(const std::string& path, const Georeference& grid, double nodata,
                                                 const GdalOutputOptions& options)
{
    GdalOutputOptions plain = options;
    plain.cloud_optimized = false;
    return std::make_unique<GdalSink<T>>(path, grid, nodata, plain);
}

template std::unique_ptr<LineSink<std::int32_t>> create_geotiff_sink(const std::string&, const Georeference&, double,
                                                                     const GdalOutputOptions&);
template std::unique_ptr<LineSink<float>> create_geotiff_sink(const std::string&, const Georeference&, double,
                                                              const GdalOutputOptions&);
template std::unique_ptr<LineSink<double>> create_geotiff_sink(const std::string&, const Georeference&, double,
                                                               const GdalOutputOptions&);

GdalWriters Formats::writers() const
{
    // Static, so that references to them stay good after the call returns.
    static const Writer<std::int32_t> of_int32;
    static const Writer<float> of_float;
    static const Writer<double> of_double;
    return {of_int32, of_float, of_double};
}

std::vector<std::string> Formats::dataset_files(const std::string& path) const
{
    register_drivers();
    const CaughtErrors ignored;
    const QuietWarnings quiet;
    // The path itself comes first and is the whole answer when GDAL cannot open it.
    std::vector<std::string> files = {path};
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset)
        return files;
    const CPLStringList listed(dataset->GetFileList());
    for (int k = 0; k < listed.size(); ++k) {
        std::error_code ignored_error;
        // Comparing the files, not the spelling of their names, keeps path from being listed
        // twice. If the comparison fails, the result is false and the file is kept.
        if (!fs::equivalent(listed[k], path, ignored_error))
            files.emplace_back(listed[k]);
    }
    return files;
}

}  // namespace talvane::gdal
