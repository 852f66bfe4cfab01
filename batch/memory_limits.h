// What memory a run may take, found before its rasters are read, so that a raster too large for
// the machine is refused at once with the figures, not after minutes of reading.
#ifndef TALVANE_BATCH_MEMORY_LIMITS_H
#define TALVANE_BATCH_MEMORY_LIMITS_H

#include <cstdint>
#include <optional>
#include <string>

namespace talvane {

struct MemoryLimits {
    std::optional<std::uint64_t> memory;         // the machine's, or its control group's when lower
    std::optional<std::uint64_t> address_space;  // what the process may map (ulimit -v, -d)
};
MemoryLimits memory_limits();

// Throws MemoryError naming the size, the memory its river's index needs and the limit it passes:
// the index takes its whole size in address space, and memory for about held_share of it (the share
// of the raster the inputs hold anything in; 0 for address space alone).
void check_index_fits(int lines, int columns, double held_share, const MemoryLimits& limits);

// "4.9 GB", "256 MB", "12 kB".
std::string bytes_text(std::uint64_t bytes);

}  // namespace talvane

#endif
