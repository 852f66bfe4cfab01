// The fill with its files written beside it: each strip of lines is handed to each file's writer
// thread as soon as no pixel of it can change, in whatever order that comes, so the writing
// overlaps the fill instead of following it. Strips the fill holds open to its end can be drafted meanwhile,
// so that only their river is left to write then.
#ifndef TALVANE_CORE_FILL_WHILE_WRITING_H
#define TALVANE_CORE_FILL_WHILE_WRITING_H

#include <atomic>
#include <exception>
#include <functional>
#include <span>
#include <thread>

#include "compact_river.h"
#include "river_fill.h"

namespace talvane {

struct StripWriting {
    int strip_lines = 1;
    // Writes lines [first_line, first_line + line_count) from the river; called on this file's
    // writer thread, one strip at a time, each strip once.
    std::function<void(int first_line, int line_count)> write;
    // Called on the filling thread once the fill is over, before the last strips are written; may be empty.
    std::function<void()> fill_over;
    // Both or neither. While the writer has no final strip to write, it drafts the next strip the
    // fill may still change: writes no_value over all of it; once that strip is final, patch
    // writes its held pixels over the draft, much less than the whole strip, instead of write.
    std::function<void(int first_line, int line_count)> draft;
    std::function<void(int first_line, int line_count)> patch;
    // With draft and patch, may be empty: called on the writer's thread before its first strip, waits
    // for the strips from the top drafted before the fill (by DraftsAhead) and returns their count;
    // they are patched once final. The fill does not wait for it.
    std::function<int()> drafted_from_top;
};

// Drafts a file's strips from the top, each with draft, on a thread of its own from its
// construction until stopped or all drafted: started before the river is read, it gives the
// writer beside the fill a start of that long. Where the system gives no thread, it drafts none.
class DraftsAhead {
public:
    DraftsAhead(int strip_lines, int lines, std::function<void(int first_line, int line_count)> draft);
    ~DraftsAhead();
    DraftsAhead(const DraftsAhead&) = delete;
    DraftsAhead& operator=(const DraftsAhead&) = delete;

    // Stops once the strip under way is drafted and returns the strips drafted from the top; rethrows
    // what a draft threw. Called once.
    int stop();

private:
    void draft_all(int strip_lines, int lines);

    std::function<void(int, int)> draft_;
    std::atomic<bool> stop_asked_{false};
    int drafted_ = 0;
    std::exception_ptr error_;
    std::thread thread_;
};

// Fills the river as fill_river does, while each writing's write is called for every strip, each
// writing on a thread of its own; returns once every strip is written. Throws what a write throws
// (the fill then stops, the strips not written yet are not), and what fill_river throws. Where the
// system gives no thread, a writing's strips are written after the fill. Precondition: at least one
// writing, all of the same strip_lines.
RiverFillOutcome fill_river_while_writing(CompactRiver& river, const RiverFillOptions& options,
                                          std::span<double> carried, std::span<const StripWriting> writings,
                                          const LayerObserver& layer_filled = {});

}  // namespace talvane

#endif
