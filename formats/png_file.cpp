#include "png_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <zlib.h>

#include "errors.h"
#include "on_threads.h"

namespace talvane {

namespace {

constexpr std::size_t bytes_per_pixel = 4;
// Rows a group holds: about this many bytes, a row at least. Fixed, so that the file does not
// depend on the number of threads.
constexpr std::size_t group_bytes = std::size_t{1} << 18;
constexpr std::size_t window_bytes = std::size_t{1} << 15;  // what a stream looks back over
constexpr int compression_level = 6;
// What one call to the compressor takes at most: its counts are 32 bits wide.
constexpr std::size_t largest_call = std::size_t{1} << 30;

enum Filter : std::uint8_t { none, sub, up, average, paeth };

int paeth_predictor(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// A row's filtered bytes, the filter's type first; of the five filters, the one whose bytes,
// taken as signed, sum to the least in magnitude, which most often compresses best.
class RowFilter {
public:
    explicit RowFilter(std::size_t row_bytes) : row_bytes_(row_bytes), zeros_(row_bytes, 0), trial_(row_bytes + 1) {}
    // prior: the row above, null for the top row. out: row_bytes + 1 bytes.
    void filter(const std::uint8_t* row, const std::uint8_t* prior, std::uint8_t* out)
    {
        const std::uint8_t* const above = prior == nullptr ? zeros_.data() : prior;
        least_ = UINT64_MAX;
        // Each predicts a byte from the one to its left (a), above it (b) and above that (c).
        try_filter(none, row, above, out, [](int, int, int) { return 0; }) ||
            try_filter(sub, row, above, out, [](int a, int, int) { return a; }) ||
            try_filter(up, row, above, out, [](int, int b, int) { return b; }) ||
            try_filter(average, row, above, out, [](int a, int b, int) { return (a + b) / 2; }) ||
            try_filter(paeth, row, above, out, paeth_predictor);
    }

private:
    // Whether the row is done: the filter leaves nothing but zeros, which none does better.
    template <class Predictor>
    bool try_filter(Filter type, const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out,
                    Predictor predict)
    {
        std::uint8_t* const trial = least_ == UINT64_MAX ? out : trial_.data();
        trial[0] = type;
        std::uint64_t magnitude = 0;
        for (std::size_t k = 0; k < row_bytes_; ++k) {
            const bool first_pixel = k < bytes_per_pixel;
            const int a = first_pixel ? 0 : row[k - bytes_per_pixel], c = first_pixel ? 0 : above[k - bytes_per_pixel];
            const auto value = static_cast<std::uint8_t>(row[k] - predict(a, above[k], c));
            trial[k + 1] = value;
            magnitude += value < 128 ? value : 256u - value;
        }
        if (magnitude < least_) {
            if (trial != out)
                std::memcpy(out, trial, row_bytes_ + 1);
            least_ = magnitude;
        }
        return least_ == 0;
    }

    std::size_t row_bytes_;
    std::vector<std::uint8_t> zeros_, trial_;
    std::uint64_t least_ = UINT64_MAX;
};

// One group of rows compressed: a raw stream, ended by a flush to a byte's end, or finished for
// the last group; with the check sum of the filtered bytes it compressed.
struct CompressedGroup {
    std::vector<std::uint8_t> bytes;
    uLong adler = 0;
    std::size_t filtered_bytes = 0;
};

class Compressor {
public:
    Compressor()
    {
        if (deflateInit2(&stream_, compression_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~Compressor() { deflateEnd(&stream_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    void prime(const std::uint8_t* window, std::size_t size)
    {
        if (size > 0 && deflateSetDictionary(&stream_, window, static_cast<uInt>(size)) != Z_OK)
            throw std::bad_alloc();
    }
    // The stream's part for size bytes from data: flushed to a byte's end, or finished when last.
    std::vector<std::uint8_t> compress(const std::uint8_t* data, std::size_t size, bool last)
    {
        std::vector<std::uint8_t> out(deflateBound(&stream_, static_cast<uLong>(std::min(size, largest_call))) + 64);
        std::size_t written = 0;
        for (bool all_given = false; !all_given;) {
            const std::size_t taken = std::min(size, largest_call);
            all_given = taken == size;
            stream_.next_in = const_cast<Bytef*>(data);
            stream_.avail_in = static_cast<uInt>(taken);
            const int flush = !all_given ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
            for (;;) {
                if (out.size() - written < 64)
                    out.resize(out.size() * 2);
                stream_.next_out = out.data() + written;
                stream_.avail_out = static_cast<uInt>(std::min(out.size() - written, largest_call));
                const int status = deflate(&stream_, flush);
                written = static_cast<std::size_t>(stream_.next_out - out.data());
                if (status == Z_STREAM_ERROR)
                    throw std::logic_error("the compressor's stream is broken");
                if (flush == Z_FINISH ? status == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0)
                    break;
            }
            data += taken;
            size -= taken;
        }
        out.resize(written);
        return out;
    }

private:
    z_stream stream_{};
};

class PngEncoder {
public:
    PngEncoder(int width, int height, const std::uint8_t* rgba)
        : height_(static_cast<std::size_t>(height)), row_bytes_(static_cast<std::size_t>(width) * bytes_per_pixel),
          rgba_(rgba), group_rows_(std::max<std::size_t>(1, group_bytes / (row_bytes_ + 1))),
          groups_((height_ + group_rows_ - 1) / group_rows_)
    {
    }
    std::size_t groups() const { return groups_.size(); }
    const std::vector<CompressedGroup>& compressed() const { return groups_; }
    // Precondition: g below groups().
    void compress(std::size_t g)
    {
        const std::size_t first = g * group_rows_, end = std::min(height_, first + group_rows_);
        // The rows before the group, as far back as a stream looks, filtered again here: the
        // stream is primed with them as the one before it ended.
        const std::size_t primed = std::min(first, (window_bytes + row_bytes_) / (row_bytes_ + 1));
        std::vector<std::uint8_t> filtered((end - first + primed) * (row_bytes_ + 1));
        RowFilter filter(row_bytes_);
        for (std::size_t i = first - primed; i < end; ++i)
            filter.filter(row(i), i == 0 ? nullptr : row(i - 1), filtered.data() + (i - first + primed) * (row_bytes_ + 1));
        const std::size_t window = primed * (row_bytes_ + 1), window_taken = std::min(window, window_bytes);
        Compressor compressor;
        compressor.prime(filtered.data() + window - window_taken, window_taken);
        CompressedGroup& group = groups_[g];
        group.filtered_bytes = filtered.size() - window;
        group.bytes = compressor.compress(filtered.data() + window, group.filtered_bytes, g + 1 == groups_.size());
        group.adler = adler32_z(1, filtered.data() + window, group.filtered_bytes);
    }

private:
    const std::uint8_t* row(std::size_t i) const { return rgba_ + i * row_bytes_; }

    std::size_t height_, row_bytes_;
    const std::uint8_t* rgba_;
    std::size_t group_rows_;
    std::vector<CompressedGroup> groups_;
};

std::array<std::uint8_t, 4> big_endian(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

class PngFile {
public:
    explicit PngFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb"))
    {
        if (file_ == nullptr)
            fail(errno);
    }
    ~PngFile()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
            std::remove(path_.c_str());
        }
    }
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;

    void put(const void* data, std::size_t size)
    {
        if (std::fwrite(data, 1, size, file_) != size)
            fail(errno);
    }
    // A chunk of the given type whose data are the parts one after another.
    void chunk(const char (&type)[5], std::initializer_list<std::pair<const std::uint8_t*, std::size_t>> parts)
    {
        std::size_t size = 0;
        for (const auto& part : parts)
            size += part.second;
        const std::array<std::uint8_t, 4> length = big_endian(static_cast<std::uint32_t>(size));
        uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(type), 4);
        for (const auto& [data, part_size] : parts)
            crc = crc32_z(crc, data, part_size);
        put(length.data(), length.size());
        put(type, 4);
        for (const auto& [data, part_size] : parts)
            put(data, part_size);
        const std::array<std::uint8_t, 4> check = big_endian(static_cast<std::uint32_t>(crc));
        put(check.data(), check.size());
    }
    void close()
    {
        std::FILE* const file = std::exchange(file_, nullptr);
        if (std::fclose(file) != 0) {
            const int error = errno;
            std::remove(path_.c_str());
            fail(error);
        }
    }

private:
    [[noreturn]] void fail(int error) const
    {
        throw FileError("cannot write '" + path_ + "': " + std::strerror(error));
    }

    std::string path_;
    std::FILE* file_;
};

}  // namespace

void write_png(const std::string& path, int width, int height, const std::uint8_t* rgba, int threads)
{
    PngEncoder encoder(width, height, rgba);
    try {
        on_threads(encoder.groups(), static_cast<std::size_t>(std::max(1, threads)),
                   [&](std::size_t g) { encoder.compress(g); });
    } catch (const std::bad_alloc&) {
        throw MemoryError("not enough memory to compress the picture '" + path + "'");
    }

    PngFile file(path);
    constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.put(signature, sizeof signature);
    const std::array<std::uint8_t, 4> w = big_endian(static_cast<std::uint32_t>(width)),
                                       h = big_endian(static_cast<std::uint32_t>(height));
    // 8 bits a channel, RGBA, deflate, filtered rows, not interlaced.
    const std::array<std::uint8_t, 13> header = {w[0], w[1], w[2], w[3], h[0], h[1], h[2], h[3], 8, 6, 0, 0, 0};
    file.chunk("IHDR", {{header.data(), header.size()}});
    // The stream's header (a 32 KiB window, the default level), each group's part, then the check
    // sum of all the filtered bytes.
    constexpr std::uint8_t stream_header[] = {0x78, 0x9C};
    uLong adler = 1;
    for (std::size_t g = 0; g < encoder.groups(); ++g) {
        const CompressedGroup& group = encoder.compressed()[g];
        adler = adler32_combine(adler, group.adler, static_cast<z_off_t>(group.filtered_bytes));
        // A chunk holds less than 2 GiB.
        for (std::size_t offset = 0; offset == 0 || offset < group.bytes.size(); offset += largest_call) {
            const std::size_t size = std::min(largest_call, group.bytes.size() - offset);
            const bool first = g == 0 && offset == 0;
            file.chunk("IDAT", {{stream_header, first ? sizeof stream_header : 0}, {group.bytes.data() + offset, size}});
        }
    }
    const std::array<std::uint8_t, 4> check = big_endian(static_cast<std::uint32_t>(adler));
    file.chunk("IDAT", {{check.data(), check.size()}});
    file.chunk("IEND", {});
    file.close();
}

}  // namespace talvane
