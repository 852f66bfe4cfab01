// An input raster of a run, read strip after strip at the mask's size: a .raw file with plain
// reads, any other through GDAL in the file's own layout.
#ifndef TALVANE_BATCH_INPUT_RASTER_H
#define TALVANE_BATCH_INPUT_RASTER_H

#include <memory>
#include <mutex>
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
    // band: of a raster GDAL reads (1 for the first). Throws FileError naming path when the file
    // cannot be opened or a raw one holds fewer than lines * columns bytes; InputError for a band
    // GDAL cannot give. progress, when given, moves with the lines read. layers_on: the grid that a
    // file of layers of the geometry is burned onto, or none for a raster.
    InputRaster(const std::string& path, int band, int lines, int columns, ProgressBar* progress = nullptr,
                const Georeference* layers_on = nullptr, LayerGeometry geometry = LayerGeometry::lines)
        : progress_(progress)
    {
        if (layers_on != nullptr)
            file_ = std::make_unique<BurnedLayers>(path, *layers_on, geometry);
        else if (is_raw_name(path))
            file_ = std::make_unique<RawByteSource>(path, lines, columns);
        else {
            auto gis = std::make_unique<GdalLineSource>(path, band);
            one_is_nodata_ = gis->one_is_nodata();
            file_ = std::move(gis);
        }
    }
    // A band whose nodata is 1: none of its pixels counts.
    bool one_is_nodata() const { return one_is_nodata_; }
    int lines() const override { return file_->lines(); }
    int columns() const override { return file_->columns(); }
    int preferred_strip_lines() const override { return file_->preferred_strip_lines(); }
    void read(int first_line, int line_count, std::uint8_t* out) override
    {
        file_->read(first_line, line_count, out);
        advance(line_count);
    }
    std::vector<ColumnRun> read_sparse(int first_line, int line_count, std::uint8_t* out) override
    {
        std::vector<ColumnRun> empty = file_->read_sparse(first_line, line_count, out);
        advance(line_count);
        return empty;
    }
    bool reads_in_any_order() const override { return file_->reads_in_any_order(); }
    double held_share() const override { return file_->held_share(); }

private:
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
    bool one_is_nodata_ = false;
    ProgressBar* progress_;
    std::mutex progress_mutex_;
    long long lines_read_ = 0;
};

}  // namespace talvane

#endif
