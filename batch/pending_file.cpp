// Outputs under a hidden temporary name beside their final one, renamed when complete.
#include "pending_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"

namespace talvane {

namespace {

// The mode a file created with fopen would have had.
mode_t created_file_mode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

PendingFile::PendingFile(std::string path, bool overwrite) : path_(std::move(path))
{
    std::error_code ignored;
    if (!overwrite && std::filesystem::exists(std::filesystem::symlink_status(path_, ignored)))
        throw FileError("'" + path_ + "' already exists. Specify the --overwrite option to overwrite it.");
    const std::filesystem::path final_path(path_);
    std::string hidden_name(1, '.');
    hidden_name += final_path.filename().string();
    hidden_name += ".XXXXXX";
    temporary_path_ = (final_path.parent_path() / hidden_name).string();
    const int descriptor = ::mkstemp(temporary_path_.data());
    if (descriptor < 0)
        throw FileError("cannot create a file in the directory of '" + path_ + "': " + std::strerror(errno));
    if (::fchmod(descriptor, created_file_mode()) != 0 || (stream_ = ::fdopen(descriptor, "wb")) == nullptr) {
        const int error = errno;
        ::close(descriptor);
        fail("cannot create", error);
    }
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_path_(std::move(other.temporary_path_)),
      stream_(std::exchange(other.stream_, nullptr)), settled_(std::exchange(other.settled_, true))
{
}

PendingFile::~PendingFile()
{
    if (settled_)
        return;
    if (stream_ != nullptr)
        std::fclose(stream_);
    std::remove(temporary_path_.c_str());
}

void PendingFile::fail(const std::string& what, int error)
{
    if (stream_ != nullptr)
        std::fclose(stream_);
    stream_ = nullptr;
    std::remove(temporary_path_.c_str());
    settled_ = true;
    throw FileError(what + " '" + path_ + "': " + std::strerror(error));
}

void PendingFile::commit()
{
    if (std::ferror(stream_) != 0)
        fail("cannot write", errno != 0 ? errno : EIO);
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!closed)
        fail("cannot write", errno);
    if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0)
        fail("cannot write", errno);
    settled_ = true;
}

}  // namespace talvane
