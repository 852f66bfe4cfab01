/*
 * Runs a program as a child process and gathers its exit status, output and errors, with a
 * temporary directory and a pseudo-terminal to run it in. Input is written in full to an unnamed
 * memory file before the fork, and output goes to two more, so neither side can block on a full
 * pipe. A Child starts its program on construction, running_after polls it and notes when it has
 * been reaped, and finish kills it at the time limit before reading the files. A pseudo-terminal
 * has to exist first, because the Child opens its slave by name.
 */
#include "process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace talvane::test {

namespace {

constexpr auto poll_interval = 2ms;
constexpr uid_t unprivileged_id = 65534;  // the user and group that own nothing

[[noreturn]] void fail_setup(const std::string& what)
{
    // Reads errno, so it has to be called straight after the call that failed.
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A file with no name, for a child's standard streams; closed on exec in the parent's copies.
int anonymous_file(const char* purpose)
{
    // The copies that dup2 makes do not inherit the close-on-exec flag, so the child's standard
    // streams survive exec while this descriptor does not.
    const int fd = ::memfd_create(purpose, MFD_CLOEXEC);
    if (fd < 0)
        fail_setup(std::string("cannot create a file for ") + purpose);
    return fd;
}

void write_all(int fd, std::string_view bytes)
{
    // write may accept fewer bytes than it was offered; the accepted part is dropped from the view
    // and the rest is tried again.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail_setup("cannot write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// What a child wrote, cut short enough for a test to compare and print.
std::string read_from_start(int fd)
{
    constexpr std::size_t longest = 1 << 20;
    std::string content;
    // The child's descriptor shares this file offset, so moving it while the child still writes
    // would misplace its output. finish therefore calls this only once the child has been reaped.
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return content;
    char buffer[4096];
    while (content.size() < longest) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    return content.substr(0, longest) + "\n[cut after 1 MiB]";
}

}  // namespace

// Splits the variable at whitespace, with no quoting, so a wrapper argument cannot contain a
// space. Unset or blank gives an empty list, which means no wrapper.
std::vector<std::string> test_wrapper()
{
    std::vector<std::string> words;
    const char* wrapper = std::getenv("TALVANE_TEST_WRAPPER");
    std::istringstream text(wrapper != nullptr ? wrapper : "");
    for (std::string word; text >> word;)
        words.push_back(word);
    return words;
}

// With a wrapper set, an absent name list wraps every program, while an empty one wraps none.
// Names are compared whole and without directories.
bool wrapped(const std::string& program)
{
    if (test_wrapper().empty())
        return false;
    const char* names = std::getenv("TALVANE_TEST_WRAPPED");
    if (names == nullptr)
        return true;
    std::istringstream text(names);
    const std::string name = std::filesystem::path(program).filename().string();
    for (std::string word; text >> word;)
        if (word == name)
            return true;
    return false;
}

bool running_as_root()
{
    return ::geteuid() == 0;
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/talvane-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a mutable buffer, and
    // pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        fail_setup("cannot create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code does not report a failed removal by throwing, which would be
    // fatal in a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void TempDir::write(const std::string& relative, std::string_view bytes) const
{
    const fs::path file = at(relative);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << file;
}

std::string TempDir::read(const std::string& relative) const
{
    std::ifstream in(at(relative), std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << at(relative);
        return {};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempDir::exists(const std::string& relative) const
{
    std::error_code ignored;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing.
    return fs::symlink_status(at(relative), ignored).type() != fs::file_type::not_found;
}

std::vector<std::string> TempDir::list(const std::string& relative) const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(at(relative)))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets a test compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

Child::Child(const Launch& launch, const std::string& terminal_slave)
{
    const int input_fd = anonymous_file("standard input");
    // Writing leaves the offset at the end, and the child inherits that offset, so without the
    // rewind that follows it would see end of file at once.
    write_all(input_fd, launch.input);
    ::lseek(input_fd, 0, SEEK_SET);
    output_fd_ = anonymous_file("standard output");
    errors_fd_ = anonymous_file("standard error");

    // Everything the child needs is built before the fork.
    wrapped_ = wrapped(launch.program);
    // The wrapper's words come first, so the wrapper is what gets executed and the program becomes
    // its argument.
    std::vector<std::string> words = wrapped_ ? test_wrapper() : std::vector<std::string>{};
    words.push_back(launch.program);
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    // Holds pointers into words, which must not change from here on; execvp also needs the closing
    // null pointer.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0)
        fail_setup("cannot fork");
    // The child leaves this branch only through exec or _exit, so it never returns into the test.
    // _exit also skips the exit handlers and the stream buffers copied from the parent. Status 126
    // means that the set-up failed, 127 that the program could not be executed.
    if (pid_ == 0) {
        // A session of its own: no controlling terminal unless the slave becomes it.
        ::setsid();
        if (!terminal_slave.empty()) {
            // Only a session leader without a controlling terminal can acquire one, so this has to
            // follow setsid.
            const int slave = ::open(terminal_slave.c_str(), O_RDWR);
            if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0)
                ::_exit(126);
            // Otherwise the slave is only the controlling terminal: the program can reach it as
            // /dev/tty while its standard streams stay on the files.
            if (launch.at_the_terminal) {
                ::dup2(slave, STDIN_FILENO);
                ::dup2(slave, STDOUT_FILENO);
            }
            ::close(slave);
        }
        if (!launch.at_the_terminal) {
            ::dup2(input_fd, STDIN_FILENO);
            ::dup2(output_fd_, STDOUT_FILENO);
        }
        ::dup2(errors_fd_, STDERR_FILENO);
        // Done before privileges are dropped, since mkdtemp creates directories that only their
        // owner may enter. A relative program path containing a slash is resolved from the new
        // directory.
        if (!launch.working_directory.empty() && ::chdir(launch.working_directory.c_str()) != 0)
            ::_exit(126);
        const rlimit file_size{launch.file_size_bytes, launch.file_size_bytes};
        ::setrlimit(RLIMIT_FSIZE, &file_size);
        if (launch.address_space_bytes) {
            const rlimit limit{*launch.address_space_bytes, *launch.address_space_bytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        // Groups go first and the user last, because after setuid the process may no longer change
        // its groups. When the tests do not run as root, the flag changes nothing.
        if (launch.unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged_id) != 0 || ::setuid(unprivileged_id) != 0))
            ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input_fd);
}

Child::~Child()
{
    // Covers a test that left early, for instance through a failed assertion: the child is killed
    // and reaped, so neither a running process nor a zombie remains.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &wait_status_, 0);
    }
    ::close(output_fd_);
    ::close(errors_fd_);
}

bool Child::running_after(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!reaped_) {
        // WNOHANG makes waitpid return 0 while the child runs. Polling comes before the deadline
        // check, so even a wait of zero looks once.
        const pid_t got = ::waitpid(pid_, &wait_status_, WNOHANG);
        if (got == pid_ || (got < 0 && errno != EINTR)) {
            reaped_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(poll_interval);
    }
    return !reaped_;
}

void Child::send(int signal_number) const
{
    // Once a child is reaped its process id may be given to another process, so no signal is sent.
    if (!reaped_)
        ::kill(pid_, signal_number);
}

// Waits up to the limit, twenty times longer under a wrapper, so 5 s become 100 s. A run killed
// here has timed_out set, and its wait status normally shows SIGKILL as well.
Outcome Child::finish(std::chrono::milliseconds time_limit)
{
    Outcome outcome;
    // A checker around the program slows it tenfold or more; the limit only catches a run that hangs.
    if (running_after(wrapped_ ? time_limit * 20 : time_limit)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &wait_status_, 0);
        reaped_ = true;
        outcome.timed_out = true;
    }
    if (WIFEXITED(wait_status_)) {
        outcome.exited = true;
        outcome.exit_status = WEXITSTATUS(wait_status_);
    } else if (WIFSIGNALED(wait_status_)) {
        outcome.signal = WTERMSIG(wait_status_);
    }
    outcome.output = read_from_start(output_fd_);
    outcome.errors = read_from_start(errors_fd_);
    return outcome;
}

std::size_t Child::output_size() const
{
    // Measured, not read: the child shares the file's offset.
    struct stat status {};
    return ::fstat(output_fd_, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

bool Child::wrote_past(std::size_t bytes, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The size must exceed the given count: with 0, this waits for the first byte.
    while (output_size() <= bytes) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(poll_interval);
    }
    return true;
}

Outcome run(const Launch& launch, std::chrono::milliseconds time_limit)
{
    Child child(launch);
    return child.finish(time_limit);
}

PseudoTerminal::PseudoTerminal()
{
    // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal, which
    // would stop the child from taking it.
    master_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_fd_ < 0 || ::grantpt(master_fd_) != 0 || ::unlockpt(master_fd_) != 0)
        fail_setup("cannot open a pseudo-terminal");
    char name[128];
    if (::ptsname_r(master_fd_, name, sizeof name) != 0)
        fail_setup("cannot name the pseudo-terminal");
    slave_name_ = name;
    // The slave can be opened only after grantpt and unlockpt. Keeping it open lets the mode be
    // read without a child, and keeps reads on the master from failing with EIO once the child has
    // closed its side.
    slave_fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_fd_ < 0)
        fail_setup("cannot open the pseudo-terminal slave");
    ::fcntl(master_fd_, F_SETFL, ::fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal()
{
    ::close(slave_fd_);
    ::close(master_fd_);
}

void PseudoTerminal::type(std::string_view keys) const
{
    // Bytes written to the master pass through the terminal's input processing as typed keys do,
    // so byte 3 raises SIGINT while ISIG and the default interrupt character are in force.
    write_all(master_fd_, keys);
}

std::string PseudoTerminal::sent_back() const
{
    std::string bytes;
    char buffer[256];
    for (;;) {
        // The master is non-blocking, so with nothing pending read fails with EAGAIN and the bytes
        // gathered so far are returned.
        const ssize_t got = ::read(master_fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string PseudoTerminal::read_until(std::string_view text, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string seen = sent_back();
    // The text has to be the last thing received; if more follows it, the loop runs on to the
    // deadline. What was seen is returned either way, so the caller has to check it.
    while (!seen.ends_with(text) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(poll_interval);
        seen += sent_back();
    }
    return seen;
}

termios PseudoTerminal::mode() const
{
    termios mode{};
    if (::tcgetattr(slave_fd_, &mode) != 0)
        ADD_FAILURE() << "cannot read the mode of " << slave_name_;
    return mode;
}

void PseudoTerminal::set_mode(const termios& mode) const
{
    if (::tcsetattr(slave_fd_, TCSANOW, &mode) != 0)
        ADD_FAILURE() << "cannot set the mode of " << slave_name_;
}

bool PseudoTerminal::wait_for_key_mode(std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // While ICANON is set, the terminal holds typed keys back until a line is complete; a test
    // waits for it to clear before sending single keys.
    while ((mode().c_lflag & ICANON) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(poll_interval);
    }
    return true;
}

bool same_mode(const termios& a, const termios& b)
{
    // Members are compared one by one, as a comparison of raw bytes would include any padding.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
           ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

}  // namespace talvane::test
