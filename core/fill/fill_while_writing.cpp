// The fill hands the strips it has made final to each writer after each layer, in one batch per
// layer, so the threads meet a few thousand times at most whatever the river's size.
#include "fill_while_writing.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "pending_strips.h"

namespace talvane {

namespace {

// What the writer does next to a strip.
struct StripTask {
    enum class Kind { whole, draft, patch };
    int strip;
    Kind kind;
};

// The final strips, from the fill to the writer.
class StripQueue {
public:
    StripQueue(int strips, bool drafting)
        : final_(static_cast<std::size_t>(strips), false), drafted_(static_cast<std::size_t>(strips), false),
          drafting_(drafting)
    {
    }

    // The strips from the top were drafted before any was taken.
    void drafted_from_top(int strips)
    {
        const std::lock_guard lock(mutex_);
        if (!drafting_)
            return;
        const auto drafted = std::min(static_cast<std::size_t>(std::max(strips, 0)), drafted_.size());
        std::fill_n(drafted_.begin(), drafted, true);
        next_draft_ = std::max(next_draft_, drafted);
    }

    void hand_over(std::span<const int> strips)
    {
        if (strips.empty())
            return;
        {
            const std::lock_guard lock(mutex_);
            for (const int s : strips) {
                final_[static_cast<std::size_t>(s)] = true;
                ready_.push_back(s);
            }
        }
        changed_.notify_one();
    }
    // Every strip not handed over yet.
    void hand_over_rest()
    {
        std::vector<int> rest;
        {
            const std::lock_guard lock(mutex_);
            for (std::size_t s = 0; s < final_.size(); ++s)
                if (!final_[s])
                    rest.push_back(static_cast<int>(s));
        }
        hand_over(rest);
    }
    // The writer takes no more strips.
    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_one();
    }
    // A final strip first, else a draft, else waits for one; none once every strip is final and
    // taken, or when stopped.
    std::optional<StripTask> next()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopped_ || taken_ == final_.size())
                return std::nullopt;
            if (taken_ < ready_.size()) {
                const int s = ready_[taken_++];
                const bool drafted = drafted_[static_cast<std::size_t>(s)];
                return StripTask{s, drafted ? StripTask::Kind::patch : StripTask::Kind::whole};
            }
            while (drafting_ && next_draft_ < final_.size() && final_[next_draft_])
                ++next_draft_;
            if (drafting_ && next_draft_ < final_.size()) {
                drafted_[next_draft_] = true;
                return StripTask{static_cast<int>(next_draft_++), StripTask::Kind::draft};
            }
            changed_.wait(lock);
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> final_;
    std::vector<bool> drafted_;
    bool drafting_;
    std::size_t next_draft_ = 0;
    std::vector<int> ready_;  // in the order they became final
    std::size_t taken_ = 0;   // the first ones of ready_, given to the writer
    bool stopped_ = false;
};

// One file's strips, the queue that brings them and the thread that writes them.
struct StripWriter {
    StripWriter(const StripWriting& file, int strips) : writing(file), queue(strips, file.draft && file.patch) {}
    const StripWriting& writing;
    StripQueue queue;
    std::thread thread;
    std::exception_ptr error;
};

// Thrown through the fill to stop it once a writer has failed.
struct WriterFailed {};

// One task of a writer on a raster of lines lines: its strip written whole, drafted, or its draft patched.
void write_strip(const StripWriting& writing, StripTask task, int lines)
{
    const int first = task.strip * writing.strip_lines;
    const int count = std::min(writing.strip_lines, lines - first);
    switch (task.kind) {
    case StripTask::Kind::whole:
        return writing.write(first, count);
    case StripTask::Kind::draft:
        return writing.draft(first, count);
    case StripTask::Kind::patch:
        return writing.patch(first, count);
    }
}

void write_all(StripWriter& writer, int lines)
{
    if (writer.writing.drafted_from_top)
        writer.queue.drafted_from_top(writer.writing.drafted_from_top());
    while (const std::optional<StripTask> task = writer.queue.next())
        write_strip(writer.writing, *task, lines);
}

// Each writer on a thread of its own, where the system gives one; a writer's failure is kept for the fill to
// find. A writer left without a thread writes its strips after the fill.
void start_writers(std::deque<StripWriter>& writers, int lines, std::atomic<bool>& failed)
{
    for (StripWriter& writer : writers) {
        try {
            writer.thread = std::thread([&writer, lines, &failed] {
                try {
                    write_all(writer, lines);
                } catch (...) {
                    writer.error = std::current_exception();
                    failed.store(true, std::memory_order_release);
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: this file's strips are written after the fill.
        } catch (const std::bad_alloc&) {
            // Nor the memory to start one: the same.
        }
    }
}

}  // namespace

DraftsAhead::DraftsAhead(int strip_lines, int lines, std::function<void(int first_line, int line_count)> draft)
    : draft_(std::move(draft))
{
    try {
        thread_ = std::thread([this, strip_lines, lines] { draft_all(strip_lines, lines); });
    } catch (const std::system_error&) {
        // No thread to be had: the writer beside the fill drafts them all.
    } catch (const std::bad_alloc&) {
    }
}

DraftsAhead::~DraftsAhead()
{
    stop_asked_.store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
}

void DraftsAhead::draft_all(int strip_lines, int lines)
{
    try {
        for (int first = 0; first < lines && !stop_asked_.load(std::memory_order_relaxed); first += strip_lines) {
            draft_(first, std::min(strip_lines, lines - first));
            ++drafted_;
        }
    } catch (...) {
        error_ = std::current_exception();
    }
}

int DraftsAhead::stop()
{
    stop_asked_.store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
    if (error_)
        std::rethrow_exception(error_);
    return drafted_;
}

RiverFillOutcome fill_river_while_writing(CompactRiver& river, const RiverFillOptions& options,
                                          std::span<double> carried, std::span<const StripWriting> writings,
                                          const LayerObserver& layer_filled)
{
    assert(!writings.empty());
    const int strip_lines = writings.front().strip_lines;
    PendingStrips pending(river, options, strip_lines);
    std::deque<StripWriter> writers;
    const std::vector<int> final_at_start = pending.final_at_start();
    for (const StripWriting& writing : writings) {
        assert(writing.strip_lines == strip_lines);
        writers.emplace_back(writing, pending.strip_count()).queue.hand_over(final_at_start);
    }
    std::atomic<bool> failed{false};
    start_writers(writers, river.lines(), failed);
    // The writers leave and are waited for however this function ends.
    struct Joined {
        std::deque<StripWriter>& writers;
        void join()
        {
            for (StripWriter& writer : writers)
                if (writer.thread.joinable()) {
                    writer.queue.stop();
                    writer.thread.join();
                }
        }
        ~Joined() { join(); }
    } joined{writers};
    const auto first_error = [&] {
        for (const StripWriter& writer : writers)
            if (writer.error)
                return writer.error;
        return std::exception_ptr();
    };

    RiverFillOutcome outcome;
    std::vector<int> now_final;
    try {
        outcome = fill_river(river, options, carried, [&](std::span<const FilledPixel> layer, std::int64_t filled) {
            if (failed.load(std::memory_order_relaxed))
                throw WriterFailed{};
            now_final.clear();
            pending.take_layer(layer, now_final);
            for (StripWriter& writer : writers)
                writer.queue.hand_over(now_final);
            if (layer_filled)
                layer_filled(layer, filled);
        });
    } catch (const WriterFailed&) {
        joined.join();
        std::rethrow_exception(first_error());
    }
    assert(pending.all_final());
    for (StripWriter& writer : writers) {
        writer.queue.hand_over_rest();
        if (writer.writing.fill_over)
            writer.writing.fill_over();
    }
    for (StripWriter& writer : writers)
        if (!writer.thread.joinable())
            write_all(writer, river.lines());
    for (StripWriter& writer : writers)
        if (writer.thread.joinable())
            writer.thread.join();  // once it has written every strip
    if (const std::exception_ptr error = first_error())
        std::rethrow_exception(error);
    return outcome;
}

}  // namespace talvane
