// An output written under a temporary name in its own directory and renamed when complete, so a
// failed run never leaves a partial result, nor replaces the file a user had.
#ifndef TALVANE_BATCH_PENDING_FILE_H
#define TALVANE_BATCH_PENDING_FILE_H

#include <cstdio>
#include <string>

namespace talvane {

class PendingFile {
public:
    // Creates the temporary file at once, so an output directory that cannot be written is found
    // before any work. Throws FileError when path exists and overwrite is false, or on failure.
    PendingFile(std::string path, bool overwrite);
    // Removes the temporary file unless it was committed.
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }
    // Closes the temporary file and gives it its final name. Throws FileError when a write, the
    // close or the rename failed; the temporary file is then removed.
    void commit();

private:
    [[noreturn]] void fail(const std::string& what, int error);

    std::string path_;
    std::string temporary_path_;
    std::FILE* stream_ = nullptr;
    bool settled_ = false;  // committed, or failed and removed
};

}  // namespace talvane

#endif
