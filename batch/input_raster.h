// An input raster of a run, read strip after strip at the mask's size: a .raw file with plain
// reads, any other through GDAL in the file's own layout.
#ifndef TALVANE_BATCH_INPUT_RASTER_H
#define TALVANE_BATCH_INPUT_RASTER_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "gdal_source.h"
#include "line_layers.h"
#include "inputs.h"
#include "line_stream.h"
#include "progress.h"
#include "raster_io.h"

namespace talvane {

// Never mapped: a file cut short under the run is an error naming it, not a fault.
class InputRaster : public LineSource {
public:
    // band: of a raster GDAL reads (1 for the first). values: those that count, or none for the
    // console program's rule, which passes a raw file's bytes on as they are and counts the value 1
    // of any other. Throws FileError naming path when the file cannot be opened or a raw one holds
    // fewer than lines * columns bytes; InputError for a band GDAL cannot give. progress, when
    // given, moves with the lines read. layers_on: the grid that a file of layers of the geometry
    // is burned onto, or none for a raster.
    InputRaster(const std::string& path, int band, const std::optional<CountedValues>& values, int lines, int columns,
                ProgressBar* progress = nullptr, const Georeference* layers_on = nullptr,
                LayerGeometry geometry = LayerGeometry::lines)
        : progress_(progress)
    {
        if (layers_on != nullptr) {
            file_ = std::make_unique<BurnedLayers>(path, *layers_on, geometry);
        } else if (is_raw_name(path)) {
            file_ = std::make_unique<RawByteSource>(path, lines, columns);
            if (values) {
                byte_flags_ = values->byte_flags(std::nullopt);
                counted_bytes_ = one_range(*byte_flags_);
            }
        } else {
            auto gis = std::make_unique<GdalLineSource>(path, band, values.value_or(CountedValues({{1, 1}})));
            nodata_ = gis->nodata();
            file_ = std::move(gis);
        }
    }
    // The band's nodata, of an input GDAL reads.
    std::optional<long long> nodata() const { return nodata_; }
    int lines() const override { return file_->lines(); }
    int columns() const override { return file_->columns(); }
    int preferred_strip_lines() const override { return file_->preferred_strip_lines(); }
    void read(int first_line, int line_count, std::uint8_t* out) override
    {
        file_->read(first_line, line_count, out);
        translate(line_count, out);
        advance(line_count);
    }
    std::vector<ColumnRun> read_sparse(int first_line, int line_count, std::uint8_t* out) override
    {
        std::vector<ColumnRun> empty = file_->read_sparse(first_line, line_count, out);
        translate(line_count, out);  // a raw file leaves nothing out
        advance(line_count);
        return empty;
    }
    bool reads_in_any_order() const override { return file_->reads_in_any_order(); }
    double held_share() const override { return file_->held_share(); }

private:
    // The bytes that count, when they make one range (every value but 0 among them): told by a
    // subtraction and a comparison, many bytes at a time, not through the table byte by byte.
    struct ByteRange {
        std::uint8_t first;
        std::uint8_t last_above_first;
    };
    static std::optional<ByteRange> one_range(const std::array<std::uint8_t, 256>& flags)
    {
        const auto first = std::find(flags.begin(), flags.end(), 1);
        if (first == flags.end())
            return std::nullopt;
        const auto end = std::find(first, flags.end(), 0);
        if (std::find(end, flags.end(), 1) != flags.end())
            return std::nullopt;
        return ByteRange{static_cast<std::uint8_t>(first - flags.begin()), static_cast<std::uint8_t>(end - first - 1)};
    }

    void translate(int line_count, std::uint8_t* out) const
    {
        if (!byte_flags_)
            return;
        const std::size_t count = static_cast<std::size_t>(line_count) * static_cast<std::size_t>(columns());
        if (counted_bytes_) {
            const ByteRange range = *counted_bytes_;
            for (std::size_t k = 0; k < count; ++k)
                out[k] = static_cast<std::uint8_t>(out[k] - range.first) <= range.last_above_first ? 1 : 0;
        } else {
            for (std::size_t k = 0; k < count; ++k)
                out[k] = (*byte_flags_)[out[k]];
        }
    }

    // Strips read by several threads move the bar by the lines read in all.
    void advance(int line_count)
    {
        if (progress_ == nullptr)
            return;
        const std::lock_guard lock(progress_mutex_);
        lines_read_ += line_count;
        progress_->advance(static_cast<double>(lines_read_) / lines());
    }

    std::unique_ptr<LineSource> file_;
    std::optional<std::array<std::uint8_t, 256>> byte_flags_;  // a raw file's bytes told through a table
    std::optional<ByteRange> counted_bytes_;                  // the table's ones, when they make one range
    std::optional<long long> nodata_;
    ProgressBar* progress_;
    std::mutex progress_mutex_;
    long long lines_read_ = 0;
};

}  // namespace talvane

#endif
