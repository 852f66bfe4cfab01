/*
 * Prints a stage's progress to standard error as a growing line of ticks and passes the fraction
 * done to a listener. stage() first finishes the stage before it, then starts both outputs afresh.
 * print_ticks and tell each remember how far they got, so neither repeats itself.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

namespace talvane {

void ProgressBar::stage(const char* name)
{
    finish();
    stage_ = name;
    if (listener_) {
        next_heard_ = 0.0;
        tell(0.0);
    }
    if (!shown_)
        return;
    tick_ = -1;
    print_ticks(0.0);
}

void ProgressBar::tell(double fraction)
{
    next_heard_ = fraction + heard_step;
    listener_(stage_, std::clamp(fraction, 0.0, 1.0));
}

void ProgressBar::print_ticks(double fraction)
{
    if (tick_ >= ticks)
        return;
    if (!line_open_)  // a new stage, or one whose line a message ended
        std::fprintf(stderr, "%s ", stage_);
    const int reached = std::clamp(static_cast<int>(fraction * ticks), 0, ticks);
    // Ticks jumped over since the last call are printed too; tick 20 is a multiple of 4 and prints
    // 20 / 4 * 10 = 50.
    while (tick_ < reached) {
        ++tick_;
        if (tick_ % 4 == 0)
            std::fprintf(stderr, "%d", tick_ / 4 * 10);
        else
            std::fputc('.', stderr);
    }
    line_open_ = true;
    if (tick_ == ticks) {
        std::fputs(" - done.\n", stderr);
        line_open_ = false;
    }
    std::fflush(stderr);
}

void ProgressBar::finish()
{
    if (shown_ && tick_ < ticks)
        print_ticks(1.0);
    if (listener_ && *stage_ != '\0' && next_heard_ <= 1.0)
        tell(1.0);
}

void ProgressBar::clear()
{
    if (!line_open_)
        return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    line_open_ = false;
}

}  // namespace talvane
