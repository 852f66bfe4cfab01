// The pause key: one key read from the controlling terminal, without echo and with the signal keys
// off, so that whatever the user presses ends the pause and nothing reaches standard input's reads.
#include "terminal_key.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "ending_signals.h"

namespace talvane {

namespace {

constexpr unsigned char escape = 0x1B;
// How long the rest of a function or cursor key may take to follow its escape byte.
constexpr int sequence_wait_ms = 30;

int terminal_fd = -1;
bool terminal_sought = false;  // a process without a controlling terminal never gains one
// A byte read after an escape that began no key sequence: the key of the next pause.
int pushed_back = -1;

// One byte, or -1 when the terminal gives none (closed, or nothing within wait_ms when it is >= 0).
int read_byte(int wait_ms)
{
    if (wait_ms >= 0) {
        pollfd ready{terminal_fd, POLLIN, 0};
        int polled;
        while ((polled = ::poll(&ready, 1, wait_ms)) < 0 && errno == EINTR) {
        }
        if (polled <= 0)
            return -1;
    }
    unsigned char byte = 0;
    ssize_t got;
    while ((got = ::read(terminal_fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1 ? byte : -1;
}

int next_byte()
{
    if (pushed_back >= 0) {
        const int byte = pushed_back;
        pushed_back = -1;
        return byte;
    }
    return read_byte(-1);
}

// After an escape byte: takes the rest of a key sequence (ESC [ ... final, ESC O x) when one
// follows at once; a byte that starts none is kept for the next key.
void take_key_sequence()
{
    const int introducer = read_byte(sequence_wait_ms);
    if (introducer == 'O') {
        read_byte(sequence_wait_ms);
    } else if (introducer == '[') {
        for (int byte = read_byte(sequence_wait_ms); byte >= 0; byte = read_byte(sequence_wait_ms)) {
            if (byte >= 0x40 && byte <= 0x7E)
                break;
        }
    } else if (introducer >= 0) {
        pushed_back = introducer;
    }
}

// The mode to put back, also when a signal ends the process during a pause.
termios saved_mode{};

extern "C" void restore_and_end(int signal_number)
{
    ::tcsetattr(terminal_fd, TCSANOW, &saved_mode);
    end_by_default(signal_number);
}

// Puts the terminal in single-key mode for its lifetime and then back exactly as it was.
class SingleKeyMode {
public:
    SingleKeyMode()
    {
        if (::tcgetattr(terminal_fd, &saved_mode) != 0)
            return;
        ending_signals_.emplace(std::initializer_list<int>{SIGHUP, SIGINT, SIGQUIT, SIGTERM}, restore_and_end);
        termios raw = saved_mode;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON);  // Ctrl+S is a key, not a pause of output
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        // TCSANOW: keys typed ahead stay pending and count.
        active_ = ::tcsetattr(terminal_fd, TCSANOW, &raw) == 0;
    }
    ~SingleKeyMode()
    {
        if (active_)
            ::tcsetattr(terminal_fd, TCSANOW, &saved_mode);
    }
    SingleKeyMode(const SingleKeyMode&) = delete;
    SingleKeyMode& operator=(const SingleKeyMode&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
    std::optional<EndingSignalsCaught> ending_signals_;
};

}  // namespace

bool terminal_present()
{
    if (!terminal_sought) {
        terminal_sought = true;
        terminal_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    return terminal_fd >= 0;
}

int getch()
{
    if (!terminal_present())
        return -1;
    const SingleKeyMode mode;
    if (!mode.active())
        return -1;
    const int key = next_byte();
    if (key == escape)
        take_key_sequence();
    return key;
}

}  // namespace talvane
