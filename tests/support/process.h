// Runs a real program as its user meets it: answers on standard input, a working directory of
// its own, its output captured, and either no controlling terminal at all or a pseudo-terminal
// that the test types keys into.
#ifndef TALVANE_TEST_PROCESS_H
#define TALVANE_TEST_PROCESS_H

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <termios.h>

namespace talvane::test {

using namespace std::chrono_literals;

// The address sanitizer reserves a huge address space, and so does a memory checker that the
// tests launch the programs under: no limit on it can be set for either. TALVANE_SANITIZED says
// the programs are built with the sanitizer where the test's own code is not.
#if defined(TALVANE_SANITIZED) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool built_with_address_sanitizer = true;
#elif defined(__has_feature)
inline constexpr bool built_with_address_sanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool built_with_address_sanitizer = false;
#endif
inline const bool address_space_can_be_limited =
    !built_with_address_sanitizer && std::getenv("TALVANE_TEST_WRAPPER") == nullptr;

// A fresh directory under the system's temporary directory, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string at(const std::string& relative) const { return path_ + "/" + relative; }
    // Writes a file, creating the directories on its way.
    void write(const std::string& relative, std::string_view bytes) const;
    // The whole file; fails the test when it cannot be read.
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // The names in a directory, sorted.
    std::vector<std::string> list(const std::string& relative) const;

private:
    std::string path_;
};

struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    std::string working_directory;  // empty: the test's own
    std::string input;              // all of standard input, read from a file
    // With a terminal: standard input and output are the terminal itself, as for a user at it.
    bool at_the_terminal = false;
    std::optional<unsigned long long> address_space_bytes;  // a limit on the child's memory
    // No file the child writes, its standard output included, may grow beyond this: a child
    // caught in a loop is stopped before it fills the machine.
    unsigned long long file_size_bytes = 64ull << 20;
    // Run by the unprivileged user when the tests run as root, whom file permissions do not stop.
    bool unprivileged = false;
};

// The words that TALVANE_TEST_WRAPPER holds (a checker such as a memory checker with its
// options), put before every launched program; none when it is unset.
std::vector<std::string> test_wrapper();
// Whether the wrapper goes before this program: before every one, unless TALVANE_TEST_WRAPPED
// names the programs (file names, separated by spaces) it is kept for.
bool wrapped(const std::string& program);
// Whether the tests run as root, so that an unprivileged child runs as another user.
bool running_as_root();

struct Outcome {
    bool exited = false;
    int exit_status = -1;   // when it exited
    int signal = 0;         // when a signal ended it
    bool timed_out = false; // killed after the time limit
    std::string output;     // standard output, at most its first MiB
    std::string errors;     // standard error, likewise
};

// A started child. It runs in a session of its own: without a terminal, or with the given
// pseudo-terminal slave as its controlling terminal. It is killed if still running when destroyed.
class Child {
public:
    Child(const Launch& launch, const std::string& terminal_slave = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Whether the child still runs after waiting up to wait for it to end.
    bool running_after(std::chrono::milliseconds wait);
    void send(int signal_number) const;
    // Whether the child's standard output grows past bytes within limit.
    bool wrote_past(std::size_t bytes, std::chrono::milliseconds limit = 10s) const;
    std::size_t output_size() const;
    // Waits for the end (killing the child after time_limit) and collects what it wrote.
    Outcome finish(std::chrono::milliseconds time_limit = 10s);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool wrapped_ = false;
    int wait_status_ = 0;
    int output_fd_ = -1;
    int errors_fd_ = -1;
};

// Runs a program to its end with no controlling terminal, so that its pauses end at once.
Outcome run(const Launch& launch, std::chrono::milliseconds time_limit = 10s);

// A pseudo-terminal: the test holds the master side to type keys and see echoes, and keeps a
// slave descriptor open to read the terminal's mode.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slave_name() const { return slave_name_; }
    void type(std::string_view keys) const;
    // Everything the terminal has sent back to the master side so far (echoes, output).
    std::string sent_back() const;
    termios mode() const;
    void set_mode(const termios& mode) const;
    // Reads what comes back until it ends with text or the limit passes; returns all read so far.
    std::string read_until(std::string_view text, std::chrono::milliseconds limit = 5s) const;
    // Waits until a program has put the terminal out of line mode, as a pause does.
    bool wait_for_key_mode(std::chrono::milliseconds limit = 5s) const;

private:
    int master_fd_ = -1;
    int slave_fd_ = -1;
    std::string slave_name_;
};

// Whether two terminal modes are the same in every flag and control character.
bool same_mode(const termios& a, const termios& b);

}  // namespace talvane::test

#endif
