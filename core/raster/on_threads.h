// Work split into parts, each part on a thread of its own.
#ifndef TALVANE_CORE_RASTER_ON_THREADS_H
#define TALVANE_CORE_RASTER_ON_THREADS_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace talvane {

// Calls work(b) for every b below count on up to threads threads, this one among them, each taking
// the next b not taken yet, so that a b that takes longer than the others holds up only its own
// thread. Where the system gives no more threads (a memory limit, a process limit), those it gave
// do the rest. Threads made up to such a limit leave little memory to the work: a b whose work
// found none while the others held their stacks is done again here once they are gone, and only a
// second failure is the caller's. So work(b) starts over whenever it is called. The result is the
// same for any number of threads.
template <class Work>
void on_threads(std::size_t count, std::size_t threads, Work work)
{
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    const auto take_all = [&] {
        for (std::size_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                work(b);
            } catch (...) {
                failures[b] = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> others;
        const std::size_t wanted = std::min(count, std::max<std::size_t>(threads, 1)) - (count > 0 ? 1 : 0);
        others.reserve(wanted);
        try {
            while (others.size() < wanted)
                others.emplace_back(take_all);
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
            // Even a thread's small start-up state found no memory: as good as refused.
        }
        take_all();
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
