// A raster held in one block of memory with the row table a Grid reads, so the core's functions
// see it as any other raster and nothing is copied.
#ifndef TALVANE_BATCH_RASTER_BLOCK_H
#define TALVANE_BATCH_RASTER_BLOCK_H

#include <cstddef>
#include <memory>
#include <vector>

#include "raster_files.h"

namespace talvane {

template <class T>
class RasterBlock {
public:
    // The cells are left as they are: every user writes them before reading.
    RasterBlock(int lines, int columns)
        : lines_(lines), columns_(columns), cells_(std::make_unique_for_overwrite<T[]>(cell_count())),
          rows_(static_cast<std::size_t>(lines))
    {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            rows_[i] = cells_.get() + i * static_cast<std::size_t>(columns);
    }

    Grid<T> grid() { return {rows_.data(), lines_, columns_}; }
    Grid<const T> view() const { return {rows_.data(), lines_, columns_}; }
    T* cells() { return cells_.get(); }
    const T* cells() const { return cells_.get(); }
    std::size_t cell_count() const { return static_cast<std::size_t>(lines_) * static_cast<std::size_t>(columns_); }
    int lines() const { return lines_; }
    int columns() const { return columns_; }

private:
    int lines_;
    int columns_;
    std::unique_ptr<T[]> cells_;
    std::vector<T*> rows_;
};

}  // namespace talvane

#endif
