/*
 * Reads from the system how much memory and how many cores a run may take, and refuses a raster
 * whose river index would not fit. The limits come back as a pair, physical memory and address
 * space, either of them empty when nothing bounds it. The size check takes that pair as an
 * argument and reads nothing from the system itself, while the core count stands apart from both.
 */
#include "machine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "compact_river.h"
#include "errors.h"
#include "inputs.h"

namespace talvane {

namespace {

// An empty value means no limit, so it never wins over a number; the result is empty only when
// both are.
std::optional<std::uint64_t> lower(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b)
{
    if (a && b)
        return std::min(*a, *b);
    return a ? a : b;
}

std::optional<std::uint64_t> resource_limit(int resource)
{
    // The soft limit is the one the kernel enforces, hence rlim_cur.
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

// A control group's limit, "max" for none.
std::optional<std::uint64_t> group_memory()
{
    std::ifstream file("/sys/fs/cgroup/memory.max");
    std::string text;
    if (!(file >> text) || text == "max")
        return std::nullopt;
    // stoull throws on text that is no number or is too large; either counts as no limit.
    try {
        return std::stoull(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

MemoryLimits memory_limits()
{
    std::optional<std::uint64_t> machine;
    // sysconf gives -1 for a value it cannot tell, which the cast below would turn into a huge
    // size.
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        machine = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    return {lower(machine, group_memory()), lower(resource_limit(RLIMIT_AS), resource_limit(RLIMIT_DATA))};
}

std::string bytes_text(std::uint64_t bytes)
{
    static constexpr const char* units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    // One decimal below 100 of a unit, none for plain bytes: 1536 gives "1.5 kB", 1023 gives "1023
    // bytes".
    std::snprintf(text, sizeof text, unit == 0 || value >= 100.0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

void check_index_fits(int lines, int columns, double held_share, const MemoryLimits& limits)
{
    const std::uint64_t index = CompactRiver::index_bytes(lines, columns);
    const auto given = static_cast<std::uint64_t>(std::ceil(static_cast<double>(index) * std::clamp(held_share, 0.0, 1.0)));
    const std::string raster = "a raster of " + size_text(lines, columns);
    // Address space is tested against the whole index, memory below only against the held share:
    // with a share of 0.25, a 4 GB index asks 1 GB of memory.
    if (limits.address_space && index > *limits.address_space)
        throw MemoryError(raster + " needs " + bytes_text(index) +
                          " of address space for the index of its river (0.16 bytes a pixel), more than the " +
                          bytes_text(*limits.address_space) + " this process may take (ulimit -v, ulimit -d)");
    if (limits.memory && given > *limits.memory)
        throw MemoryError(raster + " needs " + bytes_text(given) + " of memory for the index of its river (0.16 bytes " +
                          (held_share < 1.0 ? "a pixel of the blocks its inputs hold anything in), " : "a pixel), ") +
                          "more than the " + bytes_text(*limits.memory) + " this machine has");
}

int free_cores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    // Reached when the affinity call fails; hardware_concurrency may return 0, so at least 1 is
    // kept.
    if (cores < 1)
        cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // The runnable threads now, this one among them, and the load average over a minute.
    double running = 1.0, minute = 0.0;
    std::ifstream stat("/proc/stat");
    for (std::string word; stat >> word;)
        if (word == "procs_running") {
            stat >> running;
            break;
        }
    std::ifstream load("/proc/loadavg");
    if (!(load >> minute))
        minute = 0.0;
    // The smaller figure counts, so neither a momentary burst nor a load already over takes cores
    // away. With 8 cores, 4 runnable threads and a load of 2.4, busy is 2.4 and 6 cores are free;
    // the upper bound leaves at least one.
    const double busy = std::clamp(std::min(running - 1.0, minute), 0.0, static_cast<double>(cores - 1));
    return cores - static_cast<int>(std::lround(busy));
}

}  // namespace talvane
