// Outputs written under a temporary name in their own directory and given their final names all
// together when every one is complete, so a failed or interrupted run never leaves a partial
// result, nor replaces the files a user had.
#ifndef TALVANE_BATCH_PENDING_FILE_H
#define TALVANE_BATCH_PENDING_FILE_H

#include <csignal>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace talvane {

// What a GIS dataset is written with: each file beside it by what follows the dataset's stem in
// its name (".prj", ".asc.aux.xml"), and what writes them, for messages ("GDAL's AAIGrid driver").
struct FilesBeside {
    std::vector<std::string> suffixes;
    std::string writer;

    // Their final names beside the dataset at dataset_path.
    std::vector<std::string> paths(const std::string& dataset_path) const;
    // Why the run writes them, for messages: " (GDAL's AAIGrid driver writes it beside 'e.asc')".
    std::string note(const std::string& dataset_path) const;
};

// Throws FileError when the run cannot give an output path for its name: a directory, a device,
// a pipe or a socket, or a file that exists when overwrite is false. quoted: the path quoted for
// messages.
void check_final_name(const std::string& path, const std::string& quoted, bool overwrite);

class PendingFile {
public:
    enum class Kind {
        plain,        // written through stream()
        gis_dataset,  // written by GDAL at temporary_path(), with the files beside it it was planned with
        scratch,      // a GIS dataset beside path that the run writes and removes, never named
    };
    // Creates the temporary file at once, so an output that cannot be created is found before any
    // work; the files beside a GIS dataset are pending under the temporary names that go with
    // it, for GDAL to write. Throws FileError when path or a file beside it exists and overwrite
    // is false, when it names a directory, or on failure; a scratch file only on failure.
    PendingFile(std::string path, bool overwrite, Kind kind = Kind::plain, const FilesBeside& beside = {});
    // Removes the temporary file unless it was committed.
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }
    const std::string& temporary_path() const { return temporary_path_; }

private:
    // A file beside a GIS dataset, pending under temporary_path for GDAL to write; note: why the
    // run writes it, for messages.
    PendingFile(std::string path, std::string temporary_path, bool overwrite, std::string note);
    friend void commit_together(std::span<PendingFile* const> files);

    // The path quoted for messages, with its note.
    std::string quoted() const;
    // Closes the temporary file; throws FileError when a write or the close failed, or when GDAL
    // wrote a file beside a dataset that was not planned.
    void close_checked();
    // Throws FileError naming a file beside this dataset's temporary one, named after it, that
    // GDAL wrote without its being planned.
    void check_nothing_unplanned() const;
    // How the closed temporary file took its final name, so that the name can be given back.
    enum class Naming {
        none,
        created,   // no file had the name
        swapped,   // the file that had the name now has the temporary one
        replaced,  // the file that had the name is gone: a file system that cannot swap two names
    };
    // Gives the closed temporary file its final name; returns 0 or the errno of the failure.
    int take_final_name() noexcept;
    // Undoes take_final_name; the temporary file is then removed with discard().
    void give_name_back() noexcept;
    // After every output has its name: removes a file that was replaced.
    void settle() noexcept;
    void discard() noexcept;
    [[noreturn]] void fail(const std::string& what, int error);

    std::string path_;
    std::string temporary_path_;
    std::string note_;
    std::vector<PendingFile> beside_;  // of a GIS dataset
    bool overwrite_ = false;
    Kind kind_ = Kind::plain;
    std::FILE* stream_ = nullptr;
    Naming naming_ = Naming::none;
    int signal_slot_ = -1;  // where the temporary's name waits for a signal, when handlers are on
    bool settled_ = false;  // committed, or removed
};

// Closes and checks every file first, then gives each its final name. When one cannot be given
// its name (without overwrite: a file of that name appeared meanwhile, as another run's output),
// the names already given are taken back: the outputs appear all together or not at all. Throws
// FileError; every temporary file is removed then.
void commit_together(std::span<PendingFile* const> files);

// The handled signals wait while it lives: while a temporary file is created and named, while the
// outputs take their names, and while work leaves files of its own on disk (a trial write), so
// that a signal finds every name it must remove in its slot and nothing else.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld() { release(); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

    // A signal held back, or one that another thread's handler passed on meanwhile.
    bool signal_waiting() const;
    // Lets a waiting signal through.
    void release();

private:
    bool holding_ = false;
    sigset_t before_{};
    unsigned passed_on_before_ = 0;
};

// For a library inside a program with signal handlers of its own, such as Python's: while one
// lives, the handled signals come first to a handler of ours, then go on to the action that was
// there. Where that action would end the process, every pending temporary file is removed first,
// as remove_pending_files_on_signals does; where it is the program's handler, the run learns of
// the signal from signal_came and stops, its temporaries removed as it unwinds. SIGUSR1, SIGUSR2,
// SIGVTALRM and SIGPROF come to it only where their action is the default: a handler of those (a
// log reopened, a profiler's tick) is no stop. Several may live at once, on several threads; not
// in a process that called remove_pending_files_on_signals.
class SignalsPassedOn {
public:
    SignalsPassedOn();
    ~SignalsPassedOn();
    SignalsPassedOn(const SignalsPassedOn&) = delete;
    SignalsPassedOn& operator=(const SignalsPassedOn&) = delete;

    // Whether a handled signal came since this one was made.
    bool signal_came() const;

private:
    unsigned first_count_;
};

// For a program, not a library: on SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU and SIGALRM, and
// on SIGUSR1, SIGUSR2, SIGVTALRM and SIGPROF where nothing handles them, every pending temporary file is removed,
// with every file named after a GIS dataset's that its driver wrote beside it, then the process ends by the same
// signal with its usual status.
void remove_pending_files_on_signals();

}  // namespace talvane

#endif
