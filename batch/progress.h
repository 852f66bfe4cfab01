// A progress bar on standard error: one line redrawn in place, each stage from 0 to 100 per cent.
#ifndef TALVANE_BATCH_PROGRESS_H
#define TALVANE_BATCH_PROGRESS_H

namespace talvane {

class ProgressBar {
public:
    // A bar that is not shown does nothing at all.
    explicit ProgressBar(bool shown) : shown_(shown) {}
    ~ProgressBar() { clear(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void stage(const char* name);
    // fraction of the current stage done, 0 to 1; redrawn only when the shown percentage changes.
    void advance(double fraction);
    // Removes the bar, so that a message can take its line.
    void clear();

private:
    void draw();

    bool shown_;
    bool drawn_ = false;
    const char* stage_ = "";
    int percent_ = -1;
};

// Whether a bar belongs on standard error: it is a terminal and quiet was not asked.
bool progress_wanted(bool quiet);

}  // namespace talvane

#endif
