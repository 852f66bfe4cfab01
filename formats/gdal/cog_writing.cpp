// A Cloud-Optimized GeoTIFF from the strips of its full resolution: the overviews averaged from
// them as they pass, every level compressed once, then the tiles laid out after all the images'
// directories, the smallest level first and the full resolution last.
#include "cog_writing.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include <cpl_string.h>

#include "errors.h"
#include "gdal_calls.h"
#include "overview_pyramid.h"

namespace talvane::gdal {

namespace {

// What of the user's options the layout follows; the rest goes to the GeoTIFFs of each level.
struct CogSettings {
    // In pixels, for the tiles of the full resolution and of the overviews alike; a side the user
    // gives must be a multiple of 16.
    int block_side = default_cog_block_side;
    int overview_count = -1;  // as many as make the smallest fit in a block
    // Settled in lay_out, once the compressed sizes are known: if_needed turns to BigTIFF past 4
    // GB, where no makes the writing fail.
    enum class Big { if_needed, yes, no } big = Big::if_needed;
    std::vector<std::string> geotiff_options;  // for the GeoTIFF of each level
};

// EQUAL ignores case, so "deflate" and "DEFLATE" are the same word here.
bool is_one_of(const std::string& value, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return EQUAL(value.c_str(), word); });
}

// Digits alone, nine at most: the largest, 999999999, fits an int, so stoi cannot throw. An empty
// text, "-1" and "+5" give none.
std::optional<int> whole_number(const std::string& text)
{
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), is_digit))
        return std::nullopt;
    return std::stoi(text);
}

// The settings of these creation options, or none when one of them asks for what only GDAL's own
// driver makes (another resampling, a tiling scheme, a reprojection, ...). integers: the values
// are integers, whose predictor is the horizontal one.
std::optional<CogSettings> cog_settings(const std::vector<std::string>& given, bool integers)
{
    CogSettings settings;
    // What holds when an option is absent. When one is given twice, the later takes the place of
    // the earlier.
    std::string compress = "DEFLATE", level, predictor = "YES", threads = gdal_thread_count(), sparse = "TRUE";
    for (const std::string& option : given) {
        const std::size_t equals = option.find('=');
        // A malformed option is the user's mistake and throws; a well-formed one that is not
        // handled here returns none, which leaves the choice of another writer to the caller.
        if (equals == std::string::npos || equals == 0)
            throw InputError("the creation option '" + option + "' is not of the form NAME=VALUE");
        const std::string name = option.substr(0, equals), value = option.substr(equals + 1);
        // Each branch tests the name and the value together, so a known name with a value refused
        // here, such as LEVEL=high or BLOCKSIZE=100, falls through to the last else and gives up
        // the whole set.
        if (EQUAL(name.c_str(), "COMPRESS") && is_one_of(value, {"NONE", "DEFLATE", "LZW", "ZSTD", "LZMA"}))
            compress = value;
        else if (EQUAL(name.c_str(), "LEVEL") && whole_number(value))
            level = value;
        else if (EQUAL(name.c_str(), "PREDICTOR") &&
                 is_one_of(value, {"YES", "TRUE", "ON", "NO", "FALSE", "OFF", "STANDARD"}))
            predictor = value;
        else if (EQUAL(name.c_str(), "PREDICTOR") && EQUAL(value.c_str(), "FLOATING_POINT") && !integers)
            predictor = value;
        else if (EQUAL(name.c_str(), "NUM_THREADS"))
            threads = value;
        else if (EQUAL(name.c_str(), "SPARSE_OK"))
            sparse = value;
        else if ((EQUAL(name.c_str(), "RESAMPLING") || EQUAL(name.c_str(), "OVERVIEW_RESAMPLING")) &&
                 EQUAL(value.c_str(), "AVERAGE"))
            continue;
        else if (EQUAL(name.c_str(), "OVERVIEWS") && is_one_of(value, {"AUTO", "IGNORE_EXISTING", "NONE"}))
            settings.overview_count = EQUAL(value.c_str(), "NONE") ? 0 : settings.overview_count;
        else if (EQUAL(name.c_str(), "OVERVIEW_COUNT") && whole_number(value))
            settings.overview_count = *whole_number(value);
        else if (EQUAL(name.c_str(), "BLOCKSIZE") && whole_number(value) && *whole_number(value) >= 16 &&
                 *whole_number(value) % 16 == 0)
            settings.block_side = *whole_number(value);
        else if (EQUAL(name.c_str(), "BIGTIFF") && is_one_of(value, {"YES", "NO", "IF_NEEDED", "IF_SAFER"}))
            settings.big = EQUAL(value.c_str(), "YES")  ? CogSettings::Big::yes
                           : EQUAL(value.c_str(), "NO") ? CogSettings::Big::no
                                                        : CogSettings::Big::if_needed;
        else
            return std::nullopt;
    }
    // The GeoTIFF driver has a level option for each codec, so LEVEL=9 with DEFLATE becomes
    // ZLEVEL=9. LZW and NONE have no level, and a LEVEL given with them returns none.
    const char* level_name = EQUAL(compress.c_str(), "DEFLATE") ? "ZLEVEL"
                             : EQUAL(compress.c_str(), "ZSTD")  ? "ZSTD_LEVEL"
                             : EQUAL(compress.c_str(), "LZMA")  ? "LZMA_PRESET"
                                                                : nullptr;
    if (!level.empty() && level_name == nullptr)
        return std::nullopt;
    // YES follows the type of the values: 2 for integers, 3 for reals. STANDARD asks for 2 even
    // with reals, and without compression the predictor is 1, that is, none.
    const bool predicted = !EQUAL(compress.c_str(), "NONE") && !is_one_of(predictor, {"NO", "FALSE", "OFF"});
    const char* const predictor_number = !predicted                                    ? "1"
                                         : EQUAL(predictor.c_str(), "STANDARD")        ? "2"
                                         : EQUAL(predictor.c_str(), "FLOATING_POINT")  ? "3"
                                         : integers                                    ? "2"
                                                                                       : "3";
    const std::string side = std::to_string(settings.block_side);
    // The intermediate GeoTIFFs choose BigTIFF for themselves, whatever the user asked:
    // read_first_image takes both forms, and the user's BIGTIFF governs the final file alone.
    settings.geotiff_options = {"TILED=YES",         "BLOCKXSIZE=" + side,
                                "BLOCKYSIZE=" + side, "COMPRESS=" + compress,
                                std::string("PREDICTOR=") + predictor_number, "NUM_THREADS=" + threads,
                                "BIGTIFF=IF_SAFER",  "SPARSE_OK=" + sparse};
    if (!level.empty())
        settings.geotiff_options.push_back(std::string(level_name) + "=" + level);
    return settings;
}

// ---- The layout: the directories of the level GeoTIFFs read, and written again before the data.

constexpr std::uint16_t new_subfile_type = 254, tile_offsets = 324, tile_byte_counts = 325;
// The georeferencing and GDAL's own metadata: the full resolution's alone.
constexpr std::uint16_t full_resolution_only[] = {33550, 33922, 34264, 34735, 34736, 34737, 42112};

// The bytes one value of a TIFF field type takes; 0 for a type not known here, which
// read_first_image refuses. Types 16 to 18 exist in BigTIFF alone, and lay_out looks for them.
std::size_t type_size(std::uint16_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    default: return 0;
    }
}

// A directory entry with its value brought along, wherever the source file kept it, so that it can
// be written at another place.
struct Tag {
    std::uint16_t number = 0, type = 0;
    std::uint64_t count = 0;
    std::vector<std::uint8_t> bytes;  // count values, little-endian
};

// One image of a GeoTIFF: its tags but for where its tiles lie, which are apart.
struct TiledImage {
    // Kept because the tiles' data stay in this file until Layout::write copies them.
    std::string path;
    std::vector<Tag> tags;
    std::vector<std::uint64_t> offsets, sizes;  // of each tile, in row-major order; 0: left out
};

// A descriptor held for the object's life. Errors name the file the user knows, not the
// intermediate one being read. A constructor that throws has opened nothing, so there is nothing
// to close then.
class ReadFile {
public:
    explicit ReadFile(const std::string& path, const std::string& shown) : shown_(shown)
    {
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0)
            throw FileError("cannot read back '" + shown + "': " + std::strerror(errno));
    }
    ~ReadFile() { ::close(descriptor_); }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    // Fills the whole of out or throws. pread may return less than asked, so the loop goes on from
    // where it stopped; 0 bytes means the file ended too early.
    void read(std::uint64_t offset, void* out, std::size_t size) const
    {
        auto* bytes = static_cast<char*>(out);
        while (size > 0) {
            const ssize_t got = ::pread(descriptor_, bytes, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw FileError("cannot read back '" + shown_ + "': " +
                                (got < 0 ? std::strerror(errno) : "it is cut short"));
            bytes += got;
            offset += static_cast<std::uint64_t>(got);
            size -= static_cast<std::size_t>(got);
        }
    }
    template <class U>
    U value(std::uint64_t offset) const
    {
        U v{};
        read(offset, &v, sizeof v);
        return v;
    }

private:
    int descriptor_ = -1;
    std::string shown_;
};

// Widens a field of up to 8 bytes: those not copied stay zero, so the two bytes 00 01 give 256.
// The host must be little-endian too, since the bytes are copied as they lie.
std::uint64_t number_at(const std::uint8_t* bytes, std::size_t size)
{
    std::uint64_t v = 0;
    std::memcpy(&v, bytes, size);  // little-endian, as the values read
    return v;
}

// The offsets and sizes of tiles may be stored in 2, 4 or 8 bytes; from here on they are 64-bit
// numbers whatever their type was.
std::vector<std::uint64_t> numbers_of(const Tag& tag)
{
    const std::size_t size = type_size(tag.type);
    std::vector<std::uint64_t> numbers(tag.count);
    for (std::size_t k = 0; k < numbers.size(); ++k)
        numbers[k] = number_at(tag.bytes.data() + k * size, size);
    return numbers;
}

// The first image of the little-endian TIFF or BigTIFF that GDAL wrote at path.
TiledImage read_first_image(const std::string& path, const std::string& shown)
{
    // Follows the header to the first directory and takes in every tag's value, but leaves the
    // tiles where they are. The file must be finished before this is called, or its directory may
    // not be on disk yet.
    const ReadFile file(path, shown);
    const auto order = file.value<std::uint16_t>(0), version = file.value<std::uint16_t>(2);
    const std::string unexpected = "cannot lay out '" + shown + "': GDAL wrote a level in an unexpected form";
    if (order != 0x4949 || (version != 42 && version != 43))
        throw FileError(unexpected);
    const bool big = version == 43;
    const std::uint64_t directory = big ? file.value<std::uint64_t>(8) : file.value<std::uint32_t>(4);
    const std::uint64_t count = big ? file.value<std::uint64_t>(directory) : file.value<std::uint16_t>(directory);
    // An entry is number, type, count and value: 2 + 2 + 4 + 4 = 12 bytes in a classic TIFF, 2 + 2
    // + 8 + 8 = 20 in a BigTIFF.
    const std::size_t entry_size = big ? 20 : 12, inline_size = big ? 8 : 4;
    std::vector<std::uint8_t> entries(count * entry_size);
    file.read(directory + (big ? 8 : 2), entries.data(), entries.size());
    TiledImage image{path, {}, {}, {}};
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint8_t* entry = entries.data() + k * entry_size;
        Tag tag;
        tag.number = static_cast<std::uint16_t>(number_at(entry, 2));
        tag.type = static_cast<std::uint16_t>(number_at(entry + 2, 2));
        tag.count = number_at(entry + 4, big ? 8 : 4);
        const std::size_t size = type_size(tag.type) * tag.count;
        // A type without a known size could not be copied, and a count beyond 2^32 is refused
        // before memory is taken for it.
        if (type_size(tag.type) == 0 || tag.count > (std::uint64_t{1} << 32))
            throw FileError(unexpected);
        tag.bytes.resize(size);
        const std::uint8_t* value = entry + (big ? 12 : 8);
        // A value that fits lies in the entry itself; otherwise the entry holds its offset. In a
        // classic TIFF two 2-byte numbers (4 bytes) are inline, three (6 bytes) are not.
        if (size <= inline_size)
            std::memcpy(tag.bytes.data(), value, size);
        else
            file.read(number_at(value, inline_size), tag.bytes.data(), size);
        // Offsets and sizes are set apart because the tiles move: Layout computes new offsets and
        // writes both tags afresh.
        if (tag.number == tile_offsets)
            image.offsets = numbers_of(tag);
        else if (tag.number == tile_byte_counts)
            image.sizes = numbers_of(tag);
        else
            image.tags.push_back(std::move(tag));
    }
    // An image in strips has no tile offsets and is refused here, as is one whose two lists do not
    // match tile for tile.
    if (image.offsets.empty() || image.offsets.size() != image.sizes.size())
        throw FileError(unexpected);
    return image;
}

// Where the tiles go and what the directories say of them.
class Layout {
public:
    // The images come with the full resolution first and the levels after it, from large to small.
    // tags_of takes index 0 for the full resolution, and tile_starts and write go through the
    // indices backwards to put the smallest level's data first.
    Layout(std::vector<TiledImage> images, bool big) : images_(std::move(images)), big_(big) {}

    // The whole file's size in bytes, as laid out.
    std::uint64_t size() const { return data_start() + data_bytes(); }

    // Writes the header and every directory, then the tiles, copied from each level's file.
    void write(int output, const std::string& shown, const std::function<void(double)>& progress) const;

private:
    static constexpr std::uint32_t leader = 4, trailer = 4;  // each tile's size before it, its last 4 bytes after

    // Byte order, version and first directory's offset make 2 + 2 + 4 = 8 bytes; BigTIFF has two
    // more 2-byte fields and an 8-byte offset, 16 in all.
    std::size_t header_size() const { return big_ ? 16 : 8; }
    // The text between the header and the first directory that tells GDAL's reader how the tiles
    // are arranged. What it declares has to stay true of write(): a change to leader, trailer or
    // the order of the tiles must change this text too. The size in the head counts the body
    // alone, its last space included.
    static std::string ghost()
    {
        const std::string body = "LAYOUT=IFDS_BEFORE_DATA\nBLOCK_ORDER=ROW_MAJOR\nBLOCK_LEADER=SIZE_AS_UINT4\n"
                                 "BLOCK_TRAILER=LAST_4_BYTES_REPEATED\nKNOWN_INCOMPATIBLE_EDITION=NO\n ";
        char head[64];
        std::snprintf(head, sizeof head, "GDAL_STRUCTURAL_METADATA_SIZE=%06zu bytes\n", body.size());
        return head + body;
    }
    // The tags of image k as written, where its tiles lie set apart.
    std::vector<Tag> tags_of(std::size_t k) const
    {
        // directory_size and directories both start from this list, so the space counted and the
        // bytes written agree.
        std::vector<Tag> tags;
        for (const Tag& tag : images_[k].tags) {
            const bool full_only = std::find(std::begin(full_resolution_only), std::end(full_resolution_only),
                                             tag.number) != std::end(full_resolution_only);
            if (tag.number != new_subfile_type && (k == 0 || !full_only))
                tags.push_back(tag);
        }
        // The value 1 marks an image of reduced resolution, which is how readers know an overview
        // from the full image.
        if (k > 0)
            tags.push_back({new_subfile_type, 4, 1, {1, 0, 0, 0}});
        // TIFF requires the entries of a directory in ascending order of number.
        std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.number < b.number; });
        return tags;
    }
    // Must equal what directories() writes for the image, since every later offset rests on it. A
    // classic directory with 10 tags, all inline, and one tile takes 6 + 12 * 12 = 150 bytes: the
    // 6 are the entry count and the next directory's offset, and the 2 entries added are the
    // tiles' offsets and sizes.
    std::size_t directory_size(const std::vector<Tag>& tags, std::size_t tiles) const
    {
        const std::size_t inline_size = big_ ? 8 : 4, offset_size = big_ ? 8 : 4;
        std::size_t size = (big_ ? 16 : 6) + (tags.size() + 2) * (big_ ? 20 : 12);
        for (const Tag& tag : tags)
            if (tag.bytes.size() > inline_size)
                size += (tag.bytes.size() + 1) / 2 * 2;
        // A single tile's offset and size fit in their entries. For 100 tiles in a classic TIFF
        // the two lists take 2 * 100 * 4 = 800 bytes after the entries.
        if (tiles * offset_size > inline_size)
            size += 2 * tiles * offset_size;
        return size;
    }
    // An odd text is rounded up to an even length, because a TIFF directory starts on an even
    // offset.
    std::uint64_t data_start() const
    {
        std::uint64_t at = header_size() + (ghost().size() + 1) / 2 * 2;
        for (std::size_t k = 0; k < images_.size(); ++k)
            at += directory_size(tags_of(k), images_[k].offsets.size());
        return at;
    }
    // A tile of 1000 bytes takes 1008 with its leader and trailer; a tile left out takes none, not
    // even a leader.
    std::uint64_t data_bytes() const
    {
        std::uint64_t bytes = 0;
        for (const TiledImage& image : images_)
            for (const std::uint64_t size : image.sizes)
                bytes += size == 0 ? 0 : leader + size + trailer;
        return bytes;
    }
    // Where each image's tiles start, the smallest level first, the full resolution last.
    std::vector<std::uint64_t> tile_starts() const
    {
        // Each start is the place of the first tile's leader, not of its data. The order here and
        // the skipping of empty tiles must match write(), which appends the tiles without looking
        // at these offsets.
        std::vector<std::uint64_t> starts(images_.size());
        std::uint64_t at = data_start();
        for (std::size_t k = images_.size(); k-- > 0;) {
            starts[k] = at;
            for (const std::uint64_t size : images_[k].sizes)
                at += size == 0 ? 0 : leader + size + trailer;
        }
        return starts;
    }
    std::vector<std::uint8_t> directories() const;

    std::vector<TiledImage> images_;
    bool big_;
};

// Low byte first, whatever the host's order: 43 in 2 bytes is 2B 00.
void append(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size)
{
    for (std::size_t k = 0; k < size; ++k)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

std::vector<std::uint8_t> Layout::directories() const
{
    // The buffer begins at the file's first byte, so its size is at any moment the file offset of
    // what comes next.
    std::vector<std::uint8_t> out;
    const std::size_t word = big_ ? 8 : 4;
    out.insert(out.end(), {'I', 'I'});
    append(out, big_ ? 43 : 42, 2);
    // BigTIFF's two further fields: the size of its offsets in bytes, and a zero.
    if (big_) {
        append(out, 8, 2);
        append(out, 0, 2);
    }
    const std::string text = ghost();
    const std::uint64_t first = header_size() + (text.size() + 1) / 2 * 2;
    append(out, first, word);
    out.insert(out.end(), text.begin(), text.end());
    out.resize(first, ' ');
    const std::vector<std::uint64_t> starts = tile_starts();
    for (std::size_t k = 0; k < images_.size(); ++k) {
        std::vector<Tag> tags = tags_of(k);
        const TiledImage& image = images_[k];
        // Offsets and sizes share a type as wide as the word, 8 bytes or 4, which is what
        // directory_size counts for both.
        Tag offsets{tile_offsets, static_cast<std::uint16_t>(big_ ? 16 : 4), image.offsets.size(), {}};
        Tag sizes{tile_byte_counts, offsets.type, image.offsets.size(), {}};
        std::uint64_t at = starts[k];
        for (const std::uint64_t size : image.sizes) {
            // The offset points past the leader, to the data. With a start of 1000 and sizes 500,
            // 0 and 300, the offsets are 1004, 0 and 1512: the first tile takes 508 bytes, the
            // second none.
            append(offsets.bytes, size == 0 ? 0 : at + leader, word);
            append(sizes.bytes, size, word);
            at += size == 0 ? 0 : leader + size + trailer;
        }
        tags.push_back(std::move(offsets));
        tags.push_back(std::move(sizes));
        // Sorted again, as the two tags just added belong among the others by number.
        std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.number < b.number; });
        const std::uint64_t directory = out.size();
        // Where the values too long for their entries begin: after the entry count, the entries
        // and the next directory's offset.
        const std::uint64_t entries_end = directory + (big_ ? 8 : 2) + tags.size() * (big_ ? 20 : 12) + word;
        const std::uint64_t next = directory + directory_size(tags_of(k), image.offsets.size());
        std::vector<std::uint8_t> values;
        append(out, tags.size(), big_ ? 8 : 2);
        for (const Tag& tag : tags) {
            // Such a tag gets here when BIGTIFF=NO was given and GDAL wrote the level as a
            // BigTIFF: a classic entry has no room for its 8-byte types.
            if (!big_ && (tag.type >= 16 || tag.count > 0xFFFFFFFFU))
                throw FileError("a level's tag " + std::to_string(tag.number) + " needs a BigTIFF");
            append(out, tag.number, 2);
            append(out, tag.type, 2);
            append(out, tag.count, word);
            // A short value sits at the start of its field, with zeros after it. A longer one goes
            // to values, padded to an even length so that the next one starts on an even offset.
            if (tag.bytes.size() <= word) {
                out.insert(out.end(), tag.bytes.begin(), tag.bytes.end());
                out.resize(out.size() + word - tag.bytes.size(), 0);
            } else {
                append(out, entries_end + values.size(), word);
                values.insert(values.end(), tag.bytes.begin(), tag.bytes.end());
                values.resize((values.size() + 1) / 2 * 2, 0);
            }
        }
        // The directories form a chain from the full resolution to the smallest level; an offset
        // of 0 ends it.
        append(out, k + 1 < images_.size() ? next : 0, word);
        out.insert(out.end(), values.begin(), values.end());
        out.resize(next, 0);
    }
    return out;
}

// write may take a part of the bytes, so it is called until none are left. A write of 0 bytes sets
// no errno and is reported as a full disk.
void write_all(int output, const std::uint8_t* bytes, std::size_t size, const std::string& shown)
{
    while (size > 0) {
        const ssize_t wrote = ::write(output, bytes, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            throw FileError("cannot write '" + shown + "': " + std::strerror(wrote < 0 ? errno : ENOSPC));
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
}

void Layout::write(int output, const std::string& shown, const std::function<void(double)>& progress) const
{
    // The tiles are appended right behind the directories in the same buffer, so the first tile
    // lands at data_start().
    std::vector<std::uint8_t> out = directories();
    // Small tiles are gathered into writes of about 8 MiB; the buffer may pass that by one tile
    // before it is emptied.
    constexpr std::size_t flushed_at = std::size_t{8} << 20;
    // At least 1, so that a raster whose tiles are all left out does not divide by zero.
    const double total = static_cast<double>(std::max<std::uint64_t>(1, data_bytes()));
    std::uint64_t copied = 0;
    for (std::size_t k = images_.size(); k-- > 0;) {
        const TiledImage& image = images_[k];
        const ReadFile file(image.path, shown);
        for (std::size_t t = 0; t < image.offsets.size(); ++t) {
            const std::uint64_t size = image.sizes[t];
            if (size == 0)
                continue;
            append(out, size, leader);
            const std::size_t at = out.size();
            out.resize(at + size);
            file.read(image.offsets[t], out.data() + at, size);
            // A tile shorter than four bytes leaves zeros at the end of its trailer, which keeps
            // the four bytes that the offsets count on.
            std::array<std::uint8_t, trailer> last{};
            std::memcpy(last.data(), out.data() + out.size() - std::min<std::uint64_t>(size, trailer),
                        std::min<std::uint64_t>(size, trailer));
            out.insert(out.end(), last.begin(), last.end());
            copied += leader + size + trailer;
            if (out.size() >= flushed_at) {
                write_all(output, out.data(), out.size(), shown);
                out.clear();
                if (progress)
                    progress(static_cast<double>(copied) / total);
            }
        }
    }
    // What is left after the last full buffer; for a raster without a single tile, the directories
    // themselves.
    write_all(output, out.data(), out.size(), shown);
    if (progress)
        progress(1.0);
}

// Takes the full resolution's strips and writes them to a staging GeoTIFF while the pyramid
// averages them into one more GeoTIFF per overview. finish() closes these, reads their directories
// and copies their compressed tiles into the final file, so no tile is compressed twice. Until
// finish() succeeds, any end of the sink removes all the files.
template <class T>
class CogSink final : public LineSink<T> {
public:
    // The options must be ones for which writes_cog_itself returned true with the same kind of
    // values: the settings are dereferenced without a check.
    CogSink(const std::string& path, const Georeference& grid, double nodata, const GdalOutputOptions& options)
        : path_(path), name_(options.shown_name.empty() ? path : options.shown_name),
          settings_(*cog_settings(options.creation_options, std::is_integral_v<T>)),
          progress_(options.copy_progress), blank_(static_cast<T>(nodata))
    {
        staging_ = options.staging_path.empty() ? hidden_file_beside(path, name_) : options.staging_path;
        // A constructor that throws gets no destructor call, so the files already created are
        // removed in the catch.
        try {
            GdalOutputOptions level_options;
            level_options.shown_name = name_;
            level_options.creation_options = settings_.geotiff_options;
            level_options.band = options.band;
            full_ = create_geotiff_sink<T>(staging_, grid, nodata, level_options);
            // The band's options are for the full resolution alone; the overviews are created
            // without them.
            level_options.band = {};
            const std::vector<LevelSize> sizes =
                overview_sizes(grid.columns, grid.lines, settings_.block_side, settings_.overview_count);
            for (std::size_t k = 0; k < sizes.size(); ++k) {
                Level level;
                level.path = staging_ + ".ovr" + std::to_string(k + 1) + ".tif";
                // An overview gets its size but no geotransform or coordinate system: readers take
                // its place from the full resolution.
                level.sink = create_geotiff_sink<T>(level.path, {sizes[k].lines, sizes[k].columns, std::nullopt, ""},
                                                    nodata, level_options);
                level.strip_lines = level.sink->preferred_strip_lines();
                // Lines arrive from the pyramid one at a time, but the sink is written in strips
                // of its preferred height, so each level gathers one strip in memory.
                level.strip.assign(static_cast<std::size_t>(level.strip_lines) *
                                       static_cast<std::size_t>(sizes[k].columns), blank_);
                level.held_blocks.assign(static_cast<std::size_t>(blocks_across(sizes[k].columns)), 0);
                levels_.push_back(std::move(level));
            }
            // The callback holds this, so the sink must stay at the address where it was built.
            // levels_ is complete by now, and the level numbers the pyramid passes index it.
            pyramid_.emplace(grid.columns, grid.lines, sizes, nodata,
                             [this](int level, int line, const T* values, const std::vector<ColumnRun>& held) {
                                 take_overview_line(static_cast<std::size_t>(level), line, values, held);
                             });
        } catch (...) {
            discard();
            throw;
        }
    }

    // A sink dropped before finish() succeeded, as when an error stops the run, leaves no partial
    // output.
    ~CogSink() override
    {
        if (!finished_)
            discard();
    }

    int lines() const override { return full_->lines(); }
    int columns() const override { return full_->columns(); }
    int preferred_strip_lines() const override { return full_->preferred_strip_lines(); }
    int sparse_block_columns() const override { return full_->sparse_block_columns(); }

    void write(int first_line, int line_count, const T* values) override
    {
        full_->write(first_line, line_count, values);
        pyramid_->add(first_line, line_count, values, nullptr);
    }

    // The runs held go to the pyramid as well, so that the overviews can leave out the same empty
    // areas.
    void write_sparse(int first_line, int line_count, const T* values, const std::vector<ColumnRun>& held) override
    {
        full_->write_sparse(first_line, line_count, values, held);
        pyramid_->add(first_line, line_count, values, &held);
    }

    void finish() override
    {
        try {
            // Each GeoTIFF is finished before it is read back, and the full resolution goes first
            // into images, as Layout expects.
            full_->finish();
            std::vector<TiledImage> images = {read_first_image(staging_, name_)};
            for (Level& level : levels_) {
                level.sink->finish();
                images.push_back(read_first_image(level.path, name_));
            }
            lay_out(std::move(images));
        } catch (...) {
            discard();
            throw;
        }
        // The intermediate files go once the final one is complete. finished_ is set last, as it
        // keeps the destructor from deleting the output.
        remove_levels();
        finished_ = true;
    }

private:
    // An overview on its way to its GeoTIFF: the strip being filled starts at first_line of the
    // level and has lines_held lines so far.
    struct Level {
        std::string path;
        std::unique_ptr<LineSink<T>> sink;
        int strip_lines = 1, first_line = 0, lines_held = 0;
        std::vector<T> strip;                   // blank outside the blocks held
        std::vector<std::uint8_t> held_blocks;  // of the strip, per block column
    };

    // Rounded up: 1025 columns in blocks of 512 make 3.
    int blocks_across(int columns) const { return (columns + settings_.block_side - 1) / settings_.block_side; }

    void take_overview_line(std::size_t index, int line, const T* values, const std::vector<ColumnRun>& held)
    {
        Level& level = levels_[index];
        const int columns = level.sink->columns(), side = settings_.block_side;
        // The line's place within the strip, not within the level. The lines of a level must come
        // in order and without gaps, since write_strip takes lines_held lines from first_line on.
        const auto offset = static_cast<std::size_t>(line - level.first_line) * static_cast<std::size_t>(columns);
        T* const row = level.strip.data() + offset;
        for (const ColumnRun& run : held) {
            std::copy(values + run.first, values + run.first + run.count, row + run.first);
            // Marks all the blocks the run touches: with a side of 512, a run of 20 columns from
            // 500 ends at column 519 and marks blocks 0 and 1.
            for (int b = run.first / side; b <= (run.first + run.count - 1) / side; ++b)
                level.held_blocks[static_cast<std::size_t>(b)] = 1;
        }
        ++level.lines_held;
        // The level's last line closes its strip too, which may then be shorter than the others.
        if (level.lines_held == level.strip_lines || line + 1 == level.sink->lines())
            write_strip(level);
    }

    // The strip's blocks that hold a value written, and the strip left blank for the next.
    void write_strip(Level& level)
    {
        // Blocks side by side are joined into one run. For 1300 columns in blocks of 512, blocks 0
        // and 2 give the runs {0, 512} and {1024, 276}; all three give {0, 1300}.
        const int columns = level.sink->columns(), side = settings_.block_side;
        std::vector<ColumnRun> runs;
        for (int b = 0; b < blocks_across(columns); ++b) {
            if (level.held_blocks[static_cast<std::size_t>(b)] == 0)
                continue;
            const int first = b * side, count = std::min(side, columns - first);
            if (!runs.empty() && runs.back().first + runs.back().count == first)
                runs.back().count += count;
            else
                runs.push_back({first, count});
        }
        // A sink without sparse blocks gets the whole strip, blank where nothing was held.
        if (level.sink->sparse_block_columns() > 0)
            level.sink->write_sparse(level.first_line, level.lines_held, level.strip.data(), runs);
        else
            level.sink->write(level.first_line, level.lines_held, level.strip.data());
        // Blanking the runs is enough: take_overview_line marks every block it copies into, so the
        // rest of the strip is still blank. Without this, old values would show in the next
        // strip's unheld parts.
        for (int line = 0; line < level.lines_held; ++line)
            for (const ColumnRun& run : runs) {
                const auto start = level.strip.begin() + static_cast<std::ptrdiff_t>(line) * columns + run.first;
                std::fill(start, start + run.count, blank_);
            }
        std::fill(level.held_blocks.begin(), level.held_blocks.end(), 0);
        level.first_line += level.lines_held;
        level.lines_held = 0;
    }

    void lay_out(std::vector<TiledImage> images)
    {
        // A level GDAL wrote as a BigTIFF may hold values that only a BigTIFF can.
        const bool big_values = std::any_of(images.begin(), images.end(), [](const TiledImage& image) {
            return std::any_of(image.tags.begin(), image.tags.end(), [](const Tag& tag) { return tag.type >= 16; });
        });
        const bool big =
            settings_.big == CogSettings::Big::yes || (big_values && settings_.big != CogSettings::Big::no);
        // Laid out first in the smaller form to learn its size. Past 4 GB the 32-bit offsets of a
        // classic TIFF no longer reach, and the layout is made anew, because wider entries and
        // offsets move all the data. The images are copied into the first layout so that the
        // second can still take them.
        Layout layout(images, big);
        if (settings_.big == CogSettings::Big::if_needed && layout.size() > 0xFFFFFFFFU)
            layout = Layout(std::move(images), true);
        else if (settings_.big == CogSettings::Big::no && layout.size() > 0xFFFFFFFFU)
            throw FileError("cannot write '" + name_ + "': it needs more than 4 GB, and BIGTIFF=NO was given");
        // Opened after the checks on size, so a file too large for BIGTIFF=NO is refused before
        // the output is created or emptied.
        const int output = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (output < 0)
            throw FileError("cannot write '" + name_ + "': " + std::strerror(errno));
        try {
            layout.write(output, name_, progress_);
        } catch (...) {
            ::close(output);
            throw;
        }
        // Some file systems report a failed write at close, so its result decides too whether the
        // file is complete.
        if (::close(output) != 0)
            throw FileError("cannot write '" + name_ + "': " + std::strerror(errno));
    }

    void remove_levels() noexcept
    {
        // The sinks are released before their files are unlinked, so that GDAL closes them first.
        // The function is noexcept because the destructor and the catch blocks call it.
        for (Level& level : levels_) {
            level.sink.reset();
            ::unlink(level.path.c_str());
        }
        full_.reset();
        ::unlink(staging_.c_str());
    }

    // Removes the output as well, where remove_levels alone keeps it after a success.
    void discard() noexcept
    {
        remove_levels();
        ::unlink(path_.c_str());
    }

    std::string path_, name_, staging_;
    CogSettings settings_;
    std::function<void(double)> progress_;
    // The nodata value in the raster's own type, which fills the parts of a strip that no run
    // covers.
    T blank_;
    std::unique_ptr<LineSink<T>> full_;
    std::vector<Level> levels_;
    std::optional<OverviewPyramid<T>> pyramid_;
    bool finished_ = false;
};

}  // namespace

// Asks whether create_cog_sink can take these options, by the same parsing that its constructor
// repeats. It throws InputError for an option that is not NAME=VALUE.
bool writes_cog_itself(const std::vector<std::string>& creation_options, bool integers)
{
    return cog_settings(creation_options, integers).has_value();
}

template <class T>
std::unique_ptr<LineSink<T>> create_cog_sink(const std::string& path, const Georeference& grid, double nodata,
                                             const GdalOutputOptions& options)
{
    return std::make_unique<CogSink<T>>(path, grid, nodata, options);
}

// The templates are defined in this source file, so other files can link to the three types
// instantiated here; a further type needs a line of its own.
template std::unique_ptr<LineSink<std::int32_t>> create_cog_sink(const std::string&, const Georeference&, double,
                                                                 const GdalOutputOptions&);
template std::unique_ptr<LineSink<float>> create_cog_sink(const std::string&, const Georeference&, double,
                                                          const GdalOutputOptions&);
template std::unique_ptr<LineSink<double>> create_cog_sink(const std::string&, const Georeference&, double,
                                                           const GdalOutputOptions&);

}  // namespace talvane::gdal
