// Signals that end the process, caught while an object lives so that the program can tidy up
// before it ends: the terminal's mode put back, a half-written file removed.
#ifndef TALVANE_APP_ENDING_SIGNALS_H
#define TALVANE_APP_ENDING_SIGNALS_H

#include <csignal>
#include <cstddef>
#include <initializer_list>

namespace talvane {

class EndingSignalsCaught {
public:
    // Signals that are ignored stay ignored. The handler tidies up and calls end_by_default.
    EndingSignalsCaught(std::initializer_list<int> signals, void (*handler)(int));
    // Puts the previous handlers back.
    ~EndingSignalsCaught();
    EndingSignalsCaught(const EndingSignalsCaught&) = delete;
    EndingSignalsCaught& operator=(const EndingSignalsCaught&) = delete;

private:
    static constexpr std::size_t most = 8;
    int signals_[most]{};
    struct sigaction previous_[most]{};
    bool caught_[most]{};
    std::size_t count_ = 0;
};

// From a handler: the process then ends by the signal's default action, as if it had not been
// caught, once the handler returns.
void end_by_default(int signal_number);

}  // namespace talvane

#endif
