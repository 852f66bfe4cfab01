// The result raster under a temporary name until it is whole.
#include "result_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "ending_signals.h"
#include "raster_io.h"

namespace talvane {

namespace {

// The file-size and CPU-time limits (`ulimit -f`, `ulimit -t`) end the run as a termination does.
constexpr std::initializer_list<int> ending_signals{SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ, SIGXCPU};

// The temporary being written, for the signal handler; empty when there is none.
std::string pending_temporary;

extern "C" void remove_pending_and_end(int signal_number)
{
    if (!pending_temporary.empty())
        ::unlink(pending_temporary.c_str());
    end_by_default(signal_number);
}

// Blocks the ending signals while it lives, so that the handler never meets the temporary's
// name half-set.
class EndingSignalsHeld {
public:
    EndingSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : ending_signals)
            sigaddset(&held, signal_number);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// Opens a new temporary beside the file it is to replace, with that file's permissions; nothing
// when the directory takes no new file.
std::FILE* create_temporary(const std::string& replaced, mode_t mode)
{
    const std::filesystem::path file(replaced);
    std::string hidden_name = file.filename().string();
    hidden_name.insert(0, 1, '.');
    hidden_name += ".XXXXXX";
    std::string name = (file.parent_path() / hidden_name).string();
    const EndingSignalsHeld held;
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return nullptr;
    std::FILE* const temporary = ::fdopen(fd, "wb");
    if (temporary == nullptr) {
        ::close(fd);
        ::unlink(name.c_str());
        return nullptr;
    }
    ::fchmod(fd, mode);
    pending_temporary = name;
    return temporary;
}

void forget_temporary()
{
    const EndingSignalsHeld held;
    pending_temporary.clear();
}

std::string written_in_place(std::FILE*& created, const std::string& path, Grid<const int> result)
{
    const bool written = write_lines(created, result);
    return close_written(created, written, path);
}

}  // namespace

std::string write_result(std::FILE*& created, const std::string& path, Grid<const int> result)
{
    struct stat status {};
    if (::fstat(::fileno(created), &status) != 0 || !S_ISREG(status.st_mode))
        return written_in_place(created, path, result);
    // Through a link, the file it leads to is the one replaced.
    std::error_code unresolved;
    std::string replaced = std::filesystem::canonical(path, unresolved).string();
    if (unresolved)
        replaced = path;
    const EndingSignalsCaught caught(ending_signals, remove_pending_and_end);
    std::FILE* temporary = create_temporary(replaced, status.st_mode & 07777);
    if (temporary == nullptr)
        return written_in_place(created, path, result);
    const bool written = write_lines(temporary, result);
    std::string failure = close_written(temporary, written, pending_temporary);
    if (failure.empty() && std::rename(pending_temporary.c_str(), replaced.c_str()) != 0) {
        failure = std::strerror(errno);
        std::remove(pending_temporary.c_str());
    }
    forget_temporary();
    std::fclose(created);
    created = nullptr;
    if (!failure.empty())
        std::remove(path.c_str());
    return failure;
}

}  // namespace talvane
