// What the machine gives a run, found before its rasters are read: the memory it may take, so that a
// raster too large is refused at once with the figures, not after minutes of reading; the cores
// other programs leave free.
#ifndef TALVANE_BATCH_MACHINE_H
#define TALVANE_BATCH_MACHINE_H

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

// The cores this process may run on, less those other programs keep busy now and over the last
// minute (the lower of the two, so that neither a burst nor a stale average takes them all);
// at least 1.
int free_cores();

}  // namespace talvane

#endif
