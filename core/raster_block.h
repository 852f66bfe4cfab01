// A raster held in one block of memory with the row table a Grid reads, so the core's functions
// see it as any other raster and nothing is copied. The block is anonymous memory, or a file
// mapped into memory: an input read in place, or an output whose pixels land in its file.
#ifndef TALVANE_CORE_RASTER_BLOCK_H
#define TALVANE_CORE_RASTER_BLOCK_H

#include <cstddef>
#include <optional>
#include <string>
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
    // The first bytes of an open file, private: what is written stays in memory. None when the
    // file is shorter or cannot be mapped.
    static std::optional<MappedBlock> file_copy(int fd, std::size_t bytes);
    // An open file sized to bytes, its disk space reserved, and mapped so that what is written
    // lands in the file. Throws FileError naming path when the space cannot be had.
    static std::optional<MappedBlock> file_itself(int fd, std::size_t bytes, const std::string& path);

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
