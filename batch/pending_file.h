// Outputs written under a temporary name in their own directory and given their final names all
// together when every one is complete, so a failed or interrupted run never leaves a partial
// result, nor replaces the files a user had.
#ifndef TALVANE_BATCH_PENDING_FILE_H
#define TALVANE_BATCH_PENDING_FILE_H

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace talvane {

class PendingFile {
public:
    enum class Kind {
        plain,        // written through stream()
        gis_dataset,  // written by GDAL at temporary_path(), maybe with files beside it
        scratch,      // a GIS dataset beside path that the run writes and removes, never named
    };
    // Creates the temporary file at once, so an output that cannot be created is found before any
    // work. Throws FileError when path exists and overwrite is false, when it names a directory,
    // or on failure; a scratch file only on failure.
    PendingFile(std::string path, bool overwrite, Kind kind = Kind::plain);
    // Removes the temporary file unless it was committed.
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }
    const std::string& temporary_path() const { return temporary_path_; }
    // The files GDAL wrote beside a complete GIS dataset (a header, a projection file), each
    // pending under its temporary name for the final name that goes with this one's, to be
    // committed together with it. Throws FileError when GDAL cannot open the dataset.
    std::vector<PendingFile> files_beside() const;

private:
    // Takes on a temporary file that exists already.
    PendingFile(std::string path, std::string temporary_path, bool overwrite);
    friend void commit_together(std::span<PendingFile* const> files);

    // Closes the temporary file; throws FileError when a write or the close failed.
    void close_checked();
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

// For a program, not a library: on SIGINT, SIGTERM, SIGHUP and SIGXFSZ every pending temporary
// file is removed, then the process ends by the same signal with its usual status.
void remove_pending_files_on_signals();

}  // namespace talvane

#endif
