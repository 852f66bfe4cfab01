// Ending signals caught for a while, and the process ended by them afterwards.
#include "ending_signals.h"

namespace talvane {

EndingSignalsCaught::EndingSignalsCaught(std::initializer_list<int> signals, void (*handler)(int))
{
    struct sigaction catching {};
    catching.sa_handler = handler;
    sigemptyset(&catching.sa_mask);
    for (const int signal_number : signals) {
        if (count_ == most)
            break;
        const std::size_t k = count_++;
        signals_[k] = signal_number;
        if (::sigaction(signal_number, nullptr, &previous_[k]) != 0 || previous_[k].sa_handler == SIG_IGN)
            continue;
        caught_[k] = ::sigaction(signal_number, &catching, nullptr) == 0;
    }
}

EndingSignalsCaught::~EndingSignalsCaught()
{
    for (std::size_t k = 0; k < count_; ++k) {
        if (caught_[k])
            ::sigaction(signals_[k], &previous_[k], nullptr);
    }
}

void end_by_default(int signal_number)
{
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);  // delivered, with its default action, once the handler returns
}

}  // namespace talvane
