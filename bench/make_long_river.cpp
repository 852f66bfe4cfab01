// Writes the generator's long river across a box of any size as talvane's inputs and prints the
// end points as talvane-batch options: DIR/mask.tif and DIR/centerline.tif, sparse tiled GeoTIFFs
// written a tile at a time (only the river's tiles), or with "raw" DIR/mask.raw and
// DIR/centerline.raw with their descriptors, written a strip of lines at a time.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "descriptor.h"
#include "gis_long_river.h"
#include "river_generator.h"

namespace {

// An empty, non-numeric or out-of-range text gives false and leaves value as it was; from_chars
// takes no leading space or plus sign.
bool number_from(const char* text, int& value)
{
    return std::from_chars(text, text + std::strlen(text), value).ec == std::errc{};
}

// Failures are gathered in one flag instead of returning early, so every file that was opened is
// also closed on the way out.
bool write_raw(const talvane::test::LongRiver& river, const std::string& directory)
{
    bool written = true;
    std::vector<std::FILE*> files;
    for (const char* name : {"mask", "centerline"}) {
        const std::string base = directory + "/" + name;
        std::FILE* d = std::fopen((base + ".txt").c_str(), "w");
        written = d != nullptr && talvane::write_descriptor(d, {river.lines(), river.columns(), 1, 0, 255, 1}) && written;
        // The flag stands last in the chain, so the descriptor is closed even when writing it
        // failed.
        written = d != nullptr && std::fclose(d) == 0 && written;
        // A failed open is pushed as null too, which keeps the mask at index 0 and the centerline
        // at index 1.
        files.push_back(std::fopen((base + ".raw").c_str(), "wb"));
        written = files.back() != nullptr && written;
    }
    // As many whole lines as fit in 16 MiB, and at least one: 4096 columns give strips of 4096
    // lines, while more than 16777216 columns would divide to 0.
    const int strip = std::max(1, (16 << 20) / river.columns());
    const auto columns = static_cast<std::size_t>(river.columns());
    std::vector<unsigned char> mask(static_cast<std::size_t>(strip) * columns), centerline(mask.size());
    // Testing the flag first keeps null files away from fwrite and stops at the first short write.
    // The last strip may be shorter: 10000 lines in strips of 4096 end with 1808.
    for (int first = 0; written && first < river.lines(); first += strip) {
        const int lines = std::min(strip, river.lines() - first);
        const std::size_t bytes = static_cast<std::size_t>(lines) * columns;
        river.window(first, lines, 0, river.columns(), columns, mask.data(), centerline.data());
        written = std::fwrite(mask.data(), 1, bytes, files[0]) == bytes &&
                  std::fwrite(centerline.data(), 1, bytes, files[1]) == bytes;
    }
    // Buffered bytes may reach the disk only at fclose, so its result counts as well.
    for (std::FILE* f : files)
        written = f != nullptr && std::fclose(f) == 0 && written;
    return written;
}

}  // namespace

int main(int argc, char** argv)
{
    int lines = 0, columns = 0, half_width = 0;
    const bool raw = argc == 6 && std::strcmp(argv[5], "raw") == 0;
    // The argument count is tested first, so argv[1] to argv[4] exist when they are parsed. A half
    // width of 10 needs at least 56 lines.
    if ((argc != 5 && !raw) || !number_from(argv[1], lines) || !number_from(argv[2], columns) ||
        !number_from(argv[3], half_width) || half_width < 0 || lines < 4 * half_width + 16 || columns < 16) {
        std::fprintf(stderr, "usage: make_long_river LINES COLUMNS HALF_WIDTH DIR [raw]\n"
                             "  a river HALF_WIDTH pixels on either side of its centerline across a box of LINES x\n"
                             "  COLUMNS (LINES >= 4 * HALF_WIDTH + 16), as sparse tiled GeoTIFFs, or raw files\n");
        return 2;
    }
    const std::string directory = argv[4];
    const talvane::test::LongRiver river(lines, columns, half_width, 1);
    try {
        if (raw) {
            if (!write_raw(river, directory))
                throw std::runtime_error("cannot write into '" + directory + "': " + std::strerror(errno));
        } else {
            talvane::test::write_long_river(river, directory + "/mask.tif", directory + "/centerline.tif");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_long_river: %s\n", e.what());
        return 1;
    }
    // Reached only after the files are written, so standard output carries either usable options
    // or nothing.
    std::printf("--start %d,0 --start-altitude %.3f --end %d,%d --end-altitude %.3f\n", river.centre(0),
                river.start_altitude_m(), river.centre(columns - 1), columns - 1, river.end_altitude_m());
    return 0;
}
