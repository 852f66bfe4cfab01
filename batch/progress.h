// Progress on standard error as GDAL's own tools print it, one line per stage:
// "reading 0...10...20...30...40...50...60...70...80...90...100 - done."
#ifndef TALVANE_BATCH_PROGRESS_H
#define TALVANE_BATCH_PROGRESS_H

#include <functional>
#include <utility>

namespace talvane {

// Told of each stage as it starts (fraction 0), of the fraction of it done and of its end
// (fraction 1), one call at a time; may throw to stop the run, which then leaves nothing written.
using ProgressListener = std::function<void(const char* stage, double fraction)>;

class ProgressBar {
public:
    // Progress that is neither shown nor listened to does nothing at all.
    explicit ProgressBar(bool shown, ProgressListener listener = {})
        : shown_(shown), listener_(std::move(listener))
    {
    }
    ~ProgressBar() { clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Completes the stage under way, if any, and starts the next.
    void stage(const char* name);
    // fraction of the current stage done, 0 to 1; prints only when it passes a tick of 2.5 %.
    void advance(double fraction)
    {
        if (shown_ && fraction * ticks >= static_cast<double>(tick_ + 1))
            print_ticks(fraction);
        if (listener_ && fraction >= next_heard_)
            tell(fraction);
    }
    // Completes the stage under way.
    void finish();
    // Ends a line left open, so that a message can take a line of its own.
    void clear();

private:
    static constexpr int ticks = 40;
    // The listener hears of every half per cent.
    static constexpr double heard_step = 0.005;
    void print_ticks(double fraction);
    void tell(double fraction);

    bool shown_;
    ProgressListener listener_;
    double next_heard_ = 0.0;
    bool line_open_ = false;
    const char* stage_ = "";
    int tick_ = ticks;  // the last tick printed; a stage starts at -1
};

}  // namespace talvane

#endif
