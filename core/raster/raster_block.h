// A raster held in one block of memory with the row table a Grid reads, so the core's functions
// see it as any other raster and nothing is copied.
#ifndef TALVANE_CORE_RASTER_BLOCK_H
#define TALVANE_CORE_RASTER_BLOCK_H

#include <cstddef>
#include <utility>
#include <vector>

#include "grid.h"

namespace talvane {

// The memory of one block: mapped on creation, unmapped on destruction.
class MappedBlock {
public:
    // Zero-filled anonymous memory, in large pages where the system has them, every page set up
    // at once: each raster is written whole. Throws std::bad_alloc.
    static MappedBlock anonymous(std::size_t bytes);

    MappedBlock(MappedBlock&& other) noexcept
        : start_(std::exchange(other.start_, nullptr)), bytes_(other.bytes_) {}
    MappedBlock(const MappedBlock&) = delete;
    MappedBlock& operator=(const MappedBlock&) = delete;
    MappedBlock& operator=(MappedBlock&&) = delete;
    ~MappedBlock();

    void* start() const { return start_; }

private:
    MappedBlock(void* start, std::size_t bytes) : start_(start), bytes_(bytes) {}
    void* start_;
    std::size_t bytes_;
};

template <class T>
class RasterBlock {
public:
    RasterBlock(int lines, int columns, MappedBlock block)
        : lines_(lines), columns_(columns), block_(std::move(block)), rows_(static_cast<std::size_t>(lines))
    {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            rows_[i] = cells() + i * static_cast<std::size_t>(columns);
    }
    // Zero-filled. Throws std::bad_alloc.
    RasterBlock(int lines, int columns) : RasterBlock(lines, columns, MappedBlock::anonymous(bytes_for(lines, columns)))
    {
    }

    static std::size_t bytes_for(int lines, int columns)
    {
        return static_cast<std::size_t>(lines) * static_cast<std::size_t>(columns) * sizeof(T);
    }

    Grid<T> grid() { return {rows_.data(), lines_, columns_}; }
    Grid<const T> view() const { return {rows_.data(), lines_, columns_}; }
    T* cells() { return static_cast<T*>(block_.start()); }
    const T* cells() const { return static_cast<const T*>(block_.start()); }
    std::size_t cell_count() const { return static_cast<std::size_t>(lines_) * static_cast<std::size_t>(columns_); }
    int lines() const { return lines_; }
    int columns() const { return columns_; }

private:
    int lines_;
    int columns_;
    MappedBlock block_;
    std::vector<T*> rows_;
};

}  // namespace talvane

#endif
