// Blocks of memory for rasters: anonymous, a private copy of a file, or a file itself.
#include "raster_block.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"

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

std::optional<MappedBlock> MappedBlock::file_copy(int fd, std::size_t bytes)
{
    struct stat file {};
    if (bytes == 0 || ::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) ||
        static_cast<std::size_t>(file.st_size) < bytes)
        return std::nullopt;
    void* start = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (start == MAP_FAILED)
        return std::nullopt;
    return MappedBlock{start, bytes};
}

std::optional<MappedBlock> MappedBlock::file_itself(int fd, std::size_t bytes, const std::string& path)
{
    if (bytes == 0)
        return std::nullopt;
    // Reserved space: a full disk is an error here, not a fault in the middle of the work.
    if (const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes)); error != 0)
        throw FileError("cannot write '" + path + "': " + std::strerror(error));
    void* start = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (start == MAP_FAILED)
        return std::nullopt;
#ifdef MADV_POPULATE_WRITE
    ::madvise(start, bytes, MADV_POPULATE_WRITE);
#endif
    return MappedBlock{start, bytes};
}

MappedBlock::~MappedBlock()
{
    if (start_ != nullptr)
        ::munmap(start_, bytes_);
}

}  // namespace talvane
