// Line-strip sources and sinks in memory, for tests of code that streams rasters: each checks that
// strips come in order, whole lines from the top, as a file format would need them.
#ifndef TALVANE_TEST_LINE_BUFFERS_H
#define TALVANE_TEST_LINE_BUFFERS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "grids.h"
#include "line_stream.h"

namespace talvane::test {

// Serves a raster's cells as strips. next_line_ carries the expected start from one read to the
// next, so an instance covers a single pass from the top.
class GridSource : public LineSource {
public:
    GridSource(const Raster<unsigned char>& raster, int preferred_strip_lines = 1)
        : raster_(raster), preferred_(preferred_strip_lines)
    {
    }
    int lines() const override { return raster_.lines(); }
    int columns() const override { return raster_.columns(); }
    int preferred_strip_lines() const override { return preferred_; }
    void read(int first_line, int line_count, std::uint8_t* out) override
    {
        // These checks do not stop the function: the copy below still runs after a failed one.
        EXPECT_EQ(first_line, next_line_) << "strips out of order";
        EXPECT_GT(line_count, 0);
        EXPECT_LE(first_line + line_count, raster_.lines());
        const auto begin = raster_.cells().begin() + static_cast<std::ptrdiff_t>(first_line) * raster_.columns();
        std::copy(begin, begin + static_cast<std::ptrdiff_t>(line_count) * raster_.columns(), out);
        next_line_ = first_line + line_count;
    }

private:
    // Held by reference, so the raster must outlive the source.
    const Raster<unsigned char>& raster_;
    int preferred_;
    int next_line_ = 0;
};

// Collects the strips in one vector, whose size doubles as the record of how far the writing has
// come.
class VectorSink : public LineSink<std::int32_t> {
public:
    VectorSink(int lines, int columns, int preferred_strip_lines = 1)
        : lines_(lines), columns_(columns), preferred_(preferred_strip_lines)
    {
    }
    int lines() const override { return lines_; }
    int columns() const override { return columns_; }
    int preferred_strip_lines() const override { return preferred_; }
    void write(int first_line, int line_count, const std::int32_t* values) override
    {
        EXPECT_EQ(first_line * columns_, static_cast<int>(values_.size())) << "strips out of order";
        EXPECT_LE(first_line + line_count, lines_);
        values_.insert(values_.end(), values, values + static_cast<std::ptrdiff_t>(line_count) * columns_);
    }
    // Nothing is left to flush; missing lines show only in the size of values().
    void finish() override {}
    const std::vector<std::int32_t>& values() const { return values_; }

private:
    int lines_;
    int columns_;
    int preferred_;
    std::vector<std::int32_t> values_;
};

}  // namespace talvane::test

#endif
