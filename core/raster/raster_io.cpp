// Raster files: byte rasters loaded one line per request, and the result raster written as 32-bit
// little-endian integers.
#include "raster_io.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "errors.h"

namespace talvane {

namespace {

// Lays each value down as four bytes, lowest first, so bytes must have room for count * 4: 258
// becomes 2, 1, 0, 0.
void put_little_endian(const std::int32_t* values, std::size_t count, unsigned char* bytes)
{
    for (std::size_t k = 0; k < count; ++k) {
        // Unsigned conversion wraps modulo 2^32, which gives negative values their two's
        // complement bytes: -1 becomes four bytes of 255.
        const auto value = static_cast<std::uint32_t>(values[k]);
        for (int shift = 0; shift < 32; shift += 8)
            *bytes++ = static_cast<unsigned char>(value >> shift);
    }
}

}  // namespace

long long load_lines(std::FILE* in, Grid<unsigned char> grid)
{
    const auto line_bytes = static_cast<std::size_t>(grid.columns);
    long long loaded = 0;
    for (int i = 0; i < grid.lines; ++i) {
        // A short count means the end of the file or a read error alike; only the stream's own
        // flags tell the two apart.
        const std::size_t got = std::fread(grid.rows[i], 1, line_bytes, in);
        loaded += static_cast<long long>(got);
        if (got < line_bytes)
            break;  // the file has ended: the remaining pixels keep their values
    }
    return loaded;
}

bool write_lines(std::FILE* out, Grid<const int> grid)
{
    std::vector<unsigned char> line(static_cast<std::size_t>(grid.columns) * 4);
    for (int i = 0; i < grid.lines; ++i) {
        put_little_endian(grid.rows[i], static_cast<std::size_t>(grid.columns), line.data());
        // A full count may only mean that the stream has buffered the line; a failure to store it
        // can still surface when the stream is closed.
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size())
            return false;
    }
    return true;
}

std::string close_written(std::FILE*& file, bool written, const std::string& path)
{
    // Kept before fclose can change errno: when written is false, this is the reason the writing
    // failed.
    int error = errno;
    // The close comes first in the condition so that it happens even after a failed write, whose
    // earlier error is then the one reported.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    file = nullptr;
    if (written)
        return {};
    std::remove(path.c_str());
    return std::strerror(error);
}

RawByteSource::RawByteSource(const std::string& path, int lines, int columns)
    : path_(path), lines_(lines), columns_(columns),
      wanted_(static_cast<std::size_t>(lines) * static_cast<std::size_t>(columns)), file_(std::fopen(path.c_str(), "rb"))
{
    if (file_ == nullptr)
        throw FileError("cannot open '" + path_ + "': " + std::strerror(errno));
    // Strips are large: straight from the file into the caller's memory, no copy through a buffer.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    std::error_code error;
    // Only a regular file has a length to check beforehand. For a pipe or device, length_known_
    // stays false and a shortage shows up in read.
    if (std::filesystem::is_regular_file(path_, error)) {
        const std::uintmax_t length = std::filesystem::file_size(path_, error);
        length_known_ = !error;
        if (length_known_ && length < wanted_) {
            // A constructor that throws gets no destructor call, so the file is closed here.
            std::fclose(file_);
            throw FileError(too_short(length));
        }
    }
}

std::string RawByteSource::too_short(std::uintmax_t length) const
{
    return "'" + path_ + "' holds " + std::to_string(length) + (length == 1 ? " byte" : " bytes") +
           ", fewer than the " + std::to_string(wanted_) + " of its " + std::to_string(lines_) + " lines of " +
           std::to_string(columns_) + " pixels";
}

RawByteSource::~RawByteSource()
{
    std::fclose(file_);
}

// With a known length, pread takes its own offset and leaves the shared file position alone, which
// is what lets threads read at once. Otherwise the stream simply continues from where it stands
// and first_line is not used, so strips must come in order.
void RawByteSource::read(int first_line, int line_count, std::uint8_t* out)
{
    const std::size_t wanted = static_cast<std::size_t>(line_count) * static_cast<std::size_t>(columns_);
    if (length_known_) {
        const std::size_t first = static_cast<std::size_t>(first_line) * static_cast<std::size_t>(columns_);
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t n = ::pread(::fileno(file_), out + got, wanted - got, static_cast<off_t>(first + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw FileError("cannot read '" + path_ + "': " + std::strerror(errno));
            if (n == 0)
                throw FileError("'" + path_ + "' was cut short while it was read: it ends after " +
                                std::to_string(first + got) + " of the " + std::to_string(wanted_) +
                                " bytes the raster needs");
            got += static_cast<std::size_t>(n);
        }
        return;
    }
    const std::size_t got = std::fread(out, 1, wanted, file_);
    if (got < wanted && std::ferror(file_) != 0)
        throw FileError("cannot read '" + path_ + "': " + std::strerror(errno));
    // Summed over all strips, so that the message gives the file's whole length and not the last
    // strip's share.
    read_ += got;
    if (got < wanted)
        throw FileError(too_short(read_));
}

void RawResultSink::write(int first_line, int line_count, const std::int32_t* values)
{
    // Widened before multiplying, since a large raster's pixel index can exceed an int.
    const auto columns = static_cast<std::uint64_t>(columns_);
    write_pixels(static_cast<std::uint64_t>(first_line) * columns, static_cast<std::size_t>(line_count) * columns, values);
}

void RawResultSink::write_pixels(std::uint64_t first_pixel, std::size_t count, const std::int32_t* values)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(values);
    // A little-endian machine holds the values as the file does: written as they are.
    if constexpr (std::endian::native != std::endian::little) {
        little_endian_.resize(count * 4);
        put_little_endian(values, count, little_endian_.data());
        bytes = little_endian_.data();
    }
    const std::uint64_t first = first_pixel * 4;
    for (std::size_t written = 0; written < count * 4;) {
        const ssize_t n = ::pwrite(::fileno(out_), bytes + written, count * 4 - written, static_cast<off_t>(first + written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno and would repeat forever, so it counts as an
        // input/output error.
        if (n <= 0)
            throw FileError("cannot write '" + path_ + "': " + std::strerror(n < 0 ? errno : EIO));
        written += static_cast<std::size_t>(n);
    }
}

void RawResultSink::finish()
{
    // The pixels went out through pwrite, past the stream's buffer; this catches what the stream
    // itself still holds or has flagged. A flag from earlier may come with errno at 0, hence the
    // fallback.
    if (std::fflush(out_) != 0 || std::ferror(out_) != 0)
        throw FileError("cannot write '" + path_ + "': " + std::strerror(errno != 0 ? errno : EIO));
}

}  // namespace talvane
