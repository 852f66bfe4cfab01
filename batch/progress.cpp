#include "progress.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace talvane {

namespace {
constexpr int bar_width = 30;
}

bool progress_wanted(bool quiet)
{
    return !quiet && ::isatty(STDERR_FILENO) == 1;
}

void ProgressBar::stage(const char* name)
{
    stage_ = name;
    percent_ = -1;
    advance(0.0);
}

void ProgressBar::advance(double fraction)
{
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (!shown_ || percent == percent_)
        return;
    percent_ = percent;
    draw();
}

void ProgressBar::draw()
{
    char bar[bar_width + 1];
    const int full = percent_ * bar_width / 100;
    for (int k = 0; k < bar_width; ++k)
        bar[k] = k < full ? '#' : '.';
    bar[bar_width] = '\0';
    std::fprintf(stderr, "\rtalvane-batch: %-8s [%s] %3d%%", stage_, bar, percent_);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::clear()
{
    if (!drawn_)
        return;
    std::fprintf(stderr, "\r%*s\r", 64, "");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace talvane
