// Work split into parts, each part on a thread of its own.
#ifndef TALVANE_CORE_RASTER_ON_THREADS_H
#define TALVANE_CORE_RASTER_ON_THREADS_H

#include <cstddef>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace talvane {

// Calls work(b) for every b below count, b = 0 on this thread and each other on a thread of its own.
// Where the system gives no more threads (a memory limit, a process limit), this thread does the
// rest. Threads made up to such a limit leave little memory to the work: a b whose work found none
// while the others held their stacks is done again here once they are gone, and only a second
// failure is the caller's. So work(b) starts over whenever it is called. The result is the same for
// any number of threads.
template <class Work>
void on_threads(std::size_t count, Work work)
{
    std::vector<std::exception_ptr> failures(count);
    const auto attempt = [&](std::size_t b) {
        try {
            work(b);
        } catch (...) {
            failures[b] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> others;
        others.reserve(count);
        std::size_t b = 1;
        try {
            for (; b < count; ++b)
                others.emplace_back(attempt, b);
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
            // Even a thread's small start-up state found no memory: as good as refused.
        }
        for (; b < count; ++b)
            attempt(b);
        attempt(0);
    }
    for (std::size_t b = 0; b < count; ++b) {
        if (!failures[b])
            continue;
        try {
            std::rethrow_exception(failures[b]);
        } catch (const std::bad_alloc&) {
            work(b);
        }
    }
}

}  // namespace talvane

#endif
