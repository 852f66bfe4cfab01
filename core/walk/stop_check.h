// A caller's way to stop a long search: a check it gives, asked from the search's loops.
#ifndef TALVANE_CORE_STOP_CHECK_H
#define TALVANE_CORE_STOP_CHECK_H

#include <functional>

namespace talvane {

// Calls check_stop, when there is one, on every period-th call: cheap enough for a loop's every turn.
class StopCheck {
public:
    StopCheck(const std::function<void()>& check_stop, unsigned period = 1024)
        : check_stop_(check_stop), period_(period)
    {
    }
    void operator()()
    {
        if (check_stop_ && ++calls_ % period_ == 0)
            check_stop_();
    }

private:
    const std::function<void()>& check_stop_;
    unsigned period_;
    unsigned calls_ = 0;
};

}  // namespace talvane

#endif
