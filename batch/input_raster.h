// A raw input raster of a run, read strip after strip with plain reads, at the mask's size.
#ifndef TALVANE_BATCH_INPUT_RASTER_H
#define TALVANE_BATCH_INPUT_RASTER_H

#include <string>

#include "line_stream.h"
#include "progress.h"
#include "raster_io.h"

namespace talvane {

// Never mapped: a file cut short under the run is an error naming it, not a fault.
class InputRaster : public LineSource {
public:
    // Throws FileError naming path when the file cannot be opened or holds fewer than lines *
    // columns bytes. progress, when given, moves with the lines read.
    InputRaster(const std::string& path, int lines, int columns, ProgressBar* progress = nullptr)
        : file_(path, lines, columns), progress_(progress)
    {
    }
    int lines() const override { return file_.lines(); }
    int columns() const override { return file_.columns(); }
    int preferred_strip_lines() const override { return file_.preferred_strip_lines(); }
    void read(int first_line, int line_count, std::uint8_t* out) override
    {
        file_.read(first_line, line_count, out);
        if (progress_ != nullptr)
            progress_->advance(static_cast<double>(first_line + line_count) / lines());
    }

private:
    RawByteSource file_;
    ProgressBar* progress_;
};

}  // namespace talvane

#endif
