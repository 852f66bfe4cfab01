// Blocks of memory for rasters, zero-filled and set up at once.
#include "raster_block.h"

#include <algorithm>
#include <new>

#include <sys/mman.h>

namespace talvane {

namespace {

// mmap refuses empty blocks.
std::size_t mapped_size(std::size_t bytes)
{
    return std::max<std::size_t>(1, bytes);
}

}  // namespace

MappedBlock MappedBlock::anonymous(std::size_t bytes)
{
    void* start = ::mmap(nullptr, mapped_size(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(start, mapped_size(bytes), MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    ::madvise(start, mapped_size(bytes), MADV_POPULATE_WRITE);
#endif
    return {start, mapped_size(bytes)};
}

MappedBlock::~MappedBlock()
{
    if (start_ != nullptr)
        ::munmap(start_, bytes_);
}

}  // namespace talvane
