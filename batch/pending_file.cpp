// Outputs under a hidden temporary name beside their final one, named when all are complete.
#include "pending_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"

namespace talvane {

namespace {

// The names a signal handler removes. It may neither allocate nor lock, so the names wait in
// fixed slots, each claimed and released through its state alone.
enum SlotState : int { free_slot, being_filled, pending_name };
struct SignalSlot {
    std::atomic<int> state{free_slot};
    bool with_files_named_after = false;  // of a GIS dataset, whose driver may write files beside it
    char name[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int signal_slot_count = 32;  // a run has a few outputs; a program runs one run
SignalSlot signal_slots[signal_slot_count];
std::atomic<bool> signal_handlers_on{false};
// Threads that hold the signals back while they create or name the outputs. A library's threads
// (a thread pool) do not hold them, so a signal may come to one of those meanwhile: its handler
// waits until the names are settled.
std::atomic<int> threads_holding_signals{0};
// Every signal that ends the process by default and that a user or a system sends to stop a run:
// SIGPIPE, a reader of the summary or the progress gone, as `talvane-batch ... | head` leaves it;
// SIGXFSZ and SIGXCPU, the file-size and CPU-time limits (`ulimit -f`, `ulimit -t`); SIGALRM, a
// timer run out; SIGUSR1 and SIGUSR2, which batch systems send before a kill; SIGVTALRM and
// SIGPROF, timers of CPU time.
constexpr int handled_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGXFSZ,
                                   SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
// Those a program may well handle for something else than a stop (a log reopened on SIGUSR1, a
// profiler's timer): taken over only where their action is the default, to end the process.
bool taken_only_from_the_default(int signal_number)
{
    return signal_number == SIGUSR1 || signal_number == SIGUSR2 || signal_number == SIGVTALRM ||
           signal_number == SIGPROF;
}
// Whether the action found for a handled signal is to be taken over.
bool to_take_over(int signal_number, const struct sigaction& found)
{
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN)
        return false;  // a signal ignored (nohup) stays ignored
    return !taken_only_from_the_default(signal_number) ||
           ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_DFL);
}
// The handled signals whose action is ours now, a bit for each signal's number.
std::atomic<std::uint32_t> taken_over{0};
static_assert(SIGPROF < 32 && SIGXCPU < 32 && SIGVTALRM < 32);
bool is_taken_over(int signal_number)
{
    return ((taken_over.load() >> signal_number) & 1U) != 0;
}
void mark_taken_over(int signal_number, bool taken)
{
    const std::uint32_t bit = 1U << signal_number;
    if (taken)
        taken_over.fetch_or(bit);
    else
        taken_over.fetch_and(~bit);
}

// Removes the file at path with every file beside it named by its stem, or by its stem and an
// extension: what a driver writes beside a dataset as it works (the overviews of a Cloud-Optimized
// GeoTIFF in ".r.XXXXXX.tif.ovr.tmp"), whose names the run never learns. The temporary name's
// random part makes them the run's own. System calls alone: it runs in a signal handler.
void unlink_with_files_named_after(const char* path) noexcept
{
    const char* const slash = std::strrchr(path, '/');
    const char* const file = slash != nullptr ? slash + 1 : path;
    char directory[PATH_MAX];
    const std::size_t directory_length = slash == nullptr || slash == path ? 1 : static_cast<std::size_t>(slash - path);
    std::memcpy(directory, slash == nullptr ? "." : path, directory_length);
    directory[directory_length] = '\0';
    const char* const dot = std::strrchr(file, '.');
    const std::size_t stem = dot != nullptr && dot != file ? static_cast<std::size_t>(dot - file) : std::strlen(file);
    const int listing = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        ::unlink(path);
        return;
    }
    // Removing entries while the directory is read may hide others from this reading: read it
    // again until a reading removes nothing.
    for (bool removed = true; removed && ::lseek(listing, 0, SEEK_SET) == 0;) {
        removed = false;
        alignas(dirent64) char entries[4096];
        for (ssize_t read = 0; (read = ::getdents64(listing, entries, sizeof entries)) > 0;)
            for (ssize_t at = 0; at < read;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
                at += entry->d_reclen;
                if (std::strncmp(entry->d_name, file, stem) == 0 &&
                    (entry->d_name[stem] == '\0' || entry->d_name[stem] == '.') &&
                    ::unlinkat(listing, entry->d_name, 0) == 0)
                    removed = true;
            }
    }
    ::close(listing);
}

extern "C" void remove_pending_and_end(int signal_number)
{
    while (threads_holding_signals.load() > 0) {
        const timespec a_moment{0, 1'000'000};
        ::nanosleep(&a_moment, nullptr);
    }
    for (SignalSlot& slot : signal_slots) {
        if (slot.state.load(std::memory_order_acquire) != pending_name)
            continue;
        if (slot.with_files_named_after)
            unlink_with_files_named_after(slot.name);
        else
            ::unlink(slot.name);
    }
    // Back to its usual action, the signal raised again and let through ends the process.
    std::signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

// Inside a program with handlers of its own: each handled signal's action before ours, and how
// many signals came. A handler never changes them; SignalsPassedOn does, under its lock, before it
// puts the handler in place and after it takes it away.
struct sigaction passed_on[NSIG];
bool passing_on[NSIG];
int passing_on_users = 0;
std::mutex passing_on_lock;
std::atomic<unsigned> signals_passed_on{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

extern "C" void count_and_pass_on(int signal_number, siginfo_t* info, void* context)
{
    signals_passed_on.fetch_add(1);
    const struct sigaction& before = passed_on[signal_number];
    if ((before.sa_flags & SA_SIGINFO) != 0)
        before.sa_sigaction(signal_number, info, context);
    else if (before.sa_handler == SIG_DFL)
        remove_pending_and_end(signal_number);  // the process was to end: it does, leaving nothing
    else
        before.sa_handler(signal_number);
}

// Returns the slot holding name, or -1 when no handler would read it. with_files_named_after: the
// handler removes the files beside it named after it too.
int hold_for_signals(const std::string& name, bool with_files_named_after = false)
{
    if (!signal_handlers_on.load() || name.size() >= PATH_MAX)
        return -1;
    for (int k = 0; k < signal_slot_count; ++k) {
        int expected = free_slot;
        if (!signal_slots[k].state.compare_exchange_strong(expected, being_filled))
            continue;
        std::memcpy(signal_slots[k].name, name.c_str(), name.size() + 1);
        signal_slots[k].with_files_named_after = with_files_named_after;
        signal_slots[k].state.store(pending_name, std::memory_order_release);
        return k;
    }
    throw FileError("too many outputs pending at once: at most " + std::to_string(signal_slot_count));
}

void release_slot(int& slot)
{
    if (slot >= 0)
        signal_slots[slot].state.store(free_slot, std::memory_order_release);
    slot = -1;
}

// The mode a file created with fopen would have had.
mode_t created_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// Names the file at from to, failing with EEXIST when to exists: as one step where the file
// system can, else through a second link. A file system that has neither leaves a check just
// before the rename.
int name_without_replacing(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!unsupported(errno))
        return errno;
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    if (!unsupported(errno))
        return errno;
    struct stat existing {};
    if (::lstat(to, &existing) == 0)
        return EEXIST;
    return std::rename(from, to) == 0 ? 0 : errno;
}

// The entries of a GIS dataset's directory that its driver may have written beside its temporary
// file, planned or not: those named by the temporary name's stem, or by the stem and an extension,
// the temporary file included.
std::vector<std::filesystem::path> named_after(const std::string& temporary_path) noexcept
{
    namespace fs = std::filesystem;
    const fs::path temporary(temporary_path);
    const std::string stem = temporary.stem().string();
    const fs::path directory = temporary.has_parent_path() ? temporary.parent_path() : fs::path(".");
    std::error_code error;
    std::vector<fs::path> found;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name == stem || name.starts_with(stem + "."))
            found.push_back(entry->path());
    }
    return found;
}

}  // namespace

void check_final_name(const std::string& path, const std::string& quoted, bool overwrite)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::file_status existing = fs::symlink_status(path, ignored);
    if (!fs::path(path).has_filename() || fs::is_directory(existing))
        throw FileError(quoted + " is a directory; name a file for the output");
    // Renaming over a device or a pipe would put a regular file in its place.
    if (const fs::file_status target = fs::status(path, ignored);
        fs::exists(target) && !fs::is_regular_file(target) && !fs::is_directory(target))
        throw FileError(quoted + " is a device, a pipe or a socket, not a file; name a file for the output");
    if (!overwrite && fs::exists(existing))
        throw FileError(quoted + " already exists. Specify the --overwrite option to overwrite it.");
}

SignalsHeld::SignalsHeld()
{
    if (!signal_handlers_on.load())
        return;
    sigset_t held;
    sigemptyset(&held);
    for (const int s : handled_signals)
        if (is_taken_over(s))
            sigaddset(&held, s);
    holding_ = ::pthread_sigmask(SIG_BLOCK, &held, &before_) == 0;
    if (holding_)
        threads_holding_signals.fetch_add(1);
    passed_on_before_ = signals_passed_on.load();
}

bool SignalsHeld::signal_waiting() const
{
    sigset_t waiting;
    if (!holding_ || signals_passed_on.load() != passed_on_before_)
        return holding_;
    if (::sigpending(&waiting) != 0)
        return false;
    for (const int s : handled_signals)
        if (is_taken_over(s) && sigismember(&waiting, s) == 1)
            return true;
    return false;
}

void SignalsHeld::release()
{
    if (!std::exchange(holding_, false))
        return;
    // Before a waiting signal comes through to this thread's own handler, which must not wait.
    threads_holding_signals.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void remove_pending_files_on_signals()
{
    struct sigaction action {};
    action.sa_handler = remove_pending_and_end;
    sigemptyset(&action.sa_mask);
    for (const int s : handled_signals)
        sigaddset(&action.sa_mask, s);
    for (const int s : handled_signals) {
        struct sigaction before {};
        if (::sigaction(s, nullptr, &before) == 0 && to_take_over(s, before))
            mark_taken_over(s, ::sigaction(s, &action, nullptr) == 0);
    }
    signal_handlers_on.store(true);
}

SignalsPassedOn::SignalsPassedOn() : first_count_(signals_passed_on.load())
{
    const std::lock_guard locked(passing_on_lock);
    if (passing_on_users++ > 0)
        return;
    for (const int s : handled_signals) {
        struct sigaction action {};
        action.sa_sigaction = count_and_pass_on;
        sigemptyset(&action.sa_mask);
        for (const int other : handled_signals)
            sigaddset(&action.sa_mask, other);
        passing_on[s] = ::sigaction(s, nullptr, &passed_on[s]) == 0 && to_take_over(s, passed_on[s]);
        action.sa_flags = SA_SIGINFO | (passed_on[s].sa_flags & (SA_RESTART | SA_ONSTACK));
        if (passing_on[s])
            passing_on[s] = ::sigaction(s, &action, nullptr) == 0;
        mark_taken_over(s, passing_on[s]);
    }
    signal_handlers_on.store(true);
}

SignalsPassedOn::~SignalsPassedOn()
{
    const std::lock_guard locked(passing_on_lock);
    if (--passing_on_users > 0)
        return;
    signal_handlers_on.store(false);
    for (const int s : handled_signals) {
        struct sigaction now {};
        // A handler the program put in place meanwhile stays.
        if (std::exchange(passing_on[s], false) && ::sigaction(s, nullptr, &now) == 0 &&
            (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == count_and_pass_on)
            ::sigaction(s, &passed_on[s], nullptr);
        mark_taken_over(s, false);
    }
}

bool SignalsPassedOn::signal_came() const
{
    return signals_passed_on.load() != first_count_;
}

std::vector<std::string> FilesBeside::paths(const std::string& dataset_path) const
{
    const std::filesystem::path dataset(dataset_path);
    std::vector<std::string> named;
    for (const std::string& suffix : suffixes)
        named.push_back((dataset.parent_path() / (dataset.stem().string() + suffix)).string());
    return named;
}

std::string FilesBeside::note(const std::string& dataset_path) const
{
    return " (" + writer + " writes it beside '" + dataset_path + "')";
}

PendingFile::PendingFile(std::string path, bool overwrite, Kind kind, const FilesBeside& beside)
    : path_(std::move(path)), overwrite_(overwrite), kind_(kind)
{
    namespace fs = std::filesystem;
    const fs::path final_path(path_);
    const std::vector<std::string> beside_paths = beside.paths(path_);
    const std::string beside_note = beside.note(path_);
    if (kind != Kind::scratch) {
        check_final_name(path_, quoted(), overwrite);
        for (const std::string& beside_path : beside_paths)
            check_final_name(beside_path, "'" + beside_path + "'" + beside_note, overwrite);
    }
    // The extension stays last: GDAL knows a format by it and names the files beside it after it.
    // A scratch file is a GeoTIFF.
    const std::string extension = kind == Kind::scratch ? ".tif" : final_path.extension().string();
    std::string hidden_name = (kind == Kind::scratch ? final_path.filename() : final_path.stem()).string();
    hidden_name.insert(0, 1, '.');
    hidden_name += ".XXXXXX" + extension;
    temporary_path_ = (final_path.parent_path() / hidden_name).string();
    const SignalsHeld held;
    const int descriptor = ::mkstemps(temporary_path_.data(), static_cast<int>(extension.size()));
    if (descriptor < 0)
        throw FileError("cannot create a file in the directory of '" + path_ + "': " + std::strerror(errno));
    try {
        signal_slot_ = hold_for_signals(temporary_path_, kind != Kind::plain);
        const fs::path temporary(temporary_path_);
        for (std::size_t k = 0; k < beside_paths.size(); ++k)
            beside_.push_back(PendingFile(
                beside_paths[k], (temporary.parent_path() / (temporary.stem().string() + beside.suffixes[k])).string(),
                overwrite, beside_note));
    } catch (...) {
        beside_.clear();
        release_slot(signal_slot_);
        ::close(descriptor);
        ::unlink(temporary_path_.c_str());
        throw;
    }
    if (::fchmod(descriptor, created_file_mode()) != 0 || (stream_ = ::fdopen(descriptor, "wb")) == nullptr) {
        const int error = errno;
        ::close(descriptor);
        fail("cannot create", error);
    }
}

PendingFile::PendingFile(std::string path, std::string temporary_path, bool overwrite, std::string note)
    : path_(std::move(path)), temporary_path_(std::move(temporary_path)), note_(std::move(note)), overwrite_(overwrite)
{
    signal_slot_ = hold_for_signals(temporary_path_);
}

std::string PendingFile::quoted() const
{
    return "'" + path_ + "'" + note_;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_path_(std::move(other.temporary_path_)),
      note_(std::move(other.note_)), beside_(std::move(other.beside_)), overwrite_(other.overwrite_),
      kind_(other.kind_), stream_(std::exchange(other.stream_, nullptr)), naming_(other.naming_),
      signal_slot_(std::exchange(other.signal_slot_, -1)),
      settled_(std::exchange(other.settled_, true))
{
}

PendingFile::~PendingFile()
{
    discard();
}

void PendingFile::discard() noexcept
{
    if (std::exchange(settled_, true))
        return;
    if (stream_ != nullptr)
        std::fclose(stream_);
    stream_ = nullptr;
    ::unlink(temporary_path_.c_str());
    for (PendingFile& file : beside_)
        file.discard();
    std::error_code ignored;
    if (kind_ != Kind::plain)
        for (const std::filesystem::path& unplanned : named_after(temporary_path_))
            std::filesystem::remove_all(unplanned, ignored);
    release_slot(signal_slot_);
}

void PendingFile::fail(const std::string& what, int error)
{
    discard();
    throw FileError(what + " " + quoted() + ": " + std::strerror(error));
}

void PendingFile::close_checked()
{
    if (kind_ == Kind::gis_dataset)
        check_nothing_unplanned();
    if (stream_ == nullptr)  // a file beside a dataset, written by GDAL
        return;
    if (std::ferror(stream_) != 0)
        fail("cannot write", errno != 0 ? errno : EIO);
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!closed)
        fail("cannot write", errno);
}

int PendingFile::take_final_name() noexcept
{
    const char* const from = temporary_path_.c_str();
    const char* const to = path_.c_str();
    // With overwrite, the file that has the name is swapped with the temporary one and kept until
    // every output has its name.
    for (int attempt = 0; overwrite_ && attempt < 2; ++attempt) {
        if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
            naming_ = Naming::swapped;
            return 0;
        }
        if (errno != ENOENT) {
            if (!unsupported(errno))
                return errno;
            naming_ = Naming::replaced;
            return std::rename(from, to) == 0 ? 0 : errno;
        }
        if (const int error = name_without_replacing(from, to); error != EEXIST) {
            naming_ = error == 0 ? Naming::created : Naming::none;
            return error;
        }
    }
    if (overwrite_)
        return EBUSY;  // the name came and went under the run
    const int error = name_without_replacing(from, to);
    naming_ = error == 0 ? Naming::created : Naming::none;
    return error;
}

void PendingFile::give_name_back() noexcept
{
    if (naming_ == Naming::created)
        ::unlink(path_.c_str());
    else if (naming_ == Naming::swapped)
        ::renameat2(AT_FDCWD, temporary_path_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE);
    naming_ = Naming::none;
}

void PendingFile::settle() noexcept
{
    if (naming_ == Naming::swapped)
        ::unlink(temporary_path_.c_str());
    settled_ = true;
    release_slot(signal_slot_);
}

void PendingFile::check_nothing_unplanned() const
{
    namespace fs = std::filesystem;
    const fs::path final_path(path_);
    const std::size_t stem = fs::path(temporary_path_).stem().string().size();
    for (const fs::path& found : named_after(temporary_path_)) {
        const auto is = [&](const PendingFile& file) {
            return found.filename() == fs::path(file.temporary_path_).filename();
        };
        if (is(*this) || std::any_of(beside_.begin(), beside_.end(), is))
            continue;
        const std::string as_named =
            (final_path.parent_path() / (final_path.stem().string() + found.filename().string().substr(stem))).string();
        throw FileError("cannot write " + quoted() + ": GDAL wrote '" + as_named +
                        "' beside it, a file that was not foreseen when the run started; nothing was written");
    }
}

void commit_together(std::span<PendingFile* const> files)
{
    try {
        for (PendingFile* file : files)
            file->close_checked();
    } catch (...) {
        for (PendingFile* file : files)
            file->discard();
        throw;
    }
    // The files GDAL wrote beside a dataset take their names with it; a planned one it did not
    // write this time has none to take.
    std::vector<PendingFile*> naming(files.begin(), files.end()), unwritten;
    for (PendingFile* file : files)
        for (PendingFile& beside : file->beside_) {
            struct stat written {};
            (::lstat(beside.temporary_path_.c_str(), &written) == 0 ? naming : unwritten).push_back(&beside);
        }
    SignalsHeld held;
    if (held.signal_waiting()) {
        for (PendingFile* file : files)
            file->discard();
        held.release();  // the waiting signal ends the process here
        throw FileError("interrupted by a signal; nothing was written");
    }
    std::size_t named = 0;
    int error = 0;
    while (named < naming.size() && (error = naming[named]->take_final_name()) == 0)
        ++named;
    if (error == 0) {
        for (PendingFile* file : naming)
            file->settle();
        // With overwrite, such a file of an earlier output would describe the new one wrongly.
        for (PendingFile* file : unwritten) {
            if (file->overwrite_)
                ::unlink(file->path_.c_str());
            file->settle();
        }
        return;
    }
    for (std::size_t k = named; k-- > 0;)
        naming[k]->give_name_back();
    const PendingFile& failed = *naming[named];
    for (PendingFile* file : files)
        file->discard();
    if (error == EEXIST)
        throw FileError(failed.quoted() +
                        " was created by another program while this run worked; nothing was written. Specify the "
                        "--overwrite option to overwrite it.");
    throw FileError("cannot write " + failed.quoted() + ": " + std::strerror(error));
}

}  // namespace talvane
