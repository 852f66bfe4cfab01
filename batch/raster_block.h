// A raster held in one block of memory with the row table a Grid reads, so the core's functions
// see it as any other raster and nothing is copied.
#ifndef TALVANE_BATCH_RASTER_BLOCK_H
#define TALVANE_BATCH_RASTER_BLOCK_H

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "raster_files.h"

namespace talvane {

template <class T>
class RasterBlock {
public:
    // Zero-filled. The block comes straight from the system, in large pages where it has them,
    // and its pages are all set up at once rather than one fault at a time: every raster is
    // written whole. Throws std::bad_alloc.
    RasterBlock(int lines, int columns) : lines_(lines), columns_(columns), rows_(static_cast<std::size_t>(lines))
    {
        const std::size_t bytes = std::max<std::size_t>(1, cell_count() * sizeof(T));
        void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        ::madvise(block, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        ::madvise(block, bytes, MADV_POPULATE_WRITE);
#endif
        cells_ = static_cast<T*>(block);
        for (std::size_t i = 0; i < rows_.size(); ++i)
            rows_[i] = cells_ + i * static_cast<std::size_t>(columns);
    }
    ~RasterBlock()
    {
        if (cells_ != nullptr)
            ::munmap(cells_, std::max<std::size_t>(1, cell_count() * sizeof(T)));
    }
    RasterBlock(RasterBlock&& other) noexcept
        : lines_(other.lines_), columns_(other.columns_), cells_(std::exchange(other.cells_, nullptr)),
          rows_(std::move(other.rows_))
    {
    }
    RasterBlock(const RasterBlock&) = delete;
    RasterBlock& operator=(const RasterBlock&) = delete;
    RasterBlock& operator=(RasterBlock&&) = delete;

    Grid<T> grid() { return {rows_.data(), lines_, columns_}; }
    Grid<const T> view() const { return {rows_.data(), lines_, columns_}; }
    T* cells() { return cells_; }
    const T* cells() const { return cells_; }
    std::size_t cell_count() const { return static_cast<std::size_t>(lines_) * static_cast<std::size_t>(columns_); }
    int lines() const { return lines_; }
    int columns() const { return columns_; }

private:
    int lines_;
    int columns_;
    T* cells_ = nullptr;
    std::vector<T*> rows_;
};

}  // namespace talvane

#endif
