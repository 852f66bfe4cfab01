// Writes a synthetic river as talvane's inputs: DIR/mask.raw and DIR/centerline.raw with their
// descriptors, and prints the end points as talvane-batch options. The rasters are made and
// written a strip of lines at a time, so a river of billions of pixels needs little memory.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "descriptor.h"
#include "river_generator.h"

namespace {

bool number_from(const char* text, int& value)
{
    // Conversion failure, including a value outside int's range, shows up in ec and gives false;
    // value then keeps what the caller had set.
    return std::from_chars(text, text + std::strlen(text), value).ec == std::errc{};
}

bool write_descriptor_of(const std::string& base, int side)
{
    std::FILE* d = std::fopen((base + ".txt").c_str(), "w");
    if (d == nullptr)
        return false;
    const bool described = talvane::write_descriptor(d, {side, side, 1, 0, 255, 1});
    // The close comes first in the condition so the file is closed even when the description
    // failed, and buffered output that fails only at the close still counts as a failure.
    return std::fclose(d) == 0 && described;
}

bool append(std::FILE* f, const talvane::Raster<unsigned char>& strip)
{
    // With items of one byte, fwrite returns the bytes written, so a short write gives false.
    return std::fwrite(strip.cells().data(), 1, strip.cells().size(), f) == strip.cells().size();
}

}  // namespace

int main(int argc, char** argv)
{
    int side = 0;
    int seed = 1;
    int half_width = 0;
    // The order matters: argc is checked before argv is read, and side is known before it bounds
    // half_width. A side of 64 allows a half_width of at most 12, since 4 * 12 + 16 = 64.
    if (argc < 3 || argc > 5 || !number_from(argv[1], side) || side < 64 || (argc > 3 && !number_from(argv[3], seed)) ||
        (argc > 4 && (!number_from(argv[4], half_width) || half_width < 1 || 4 * half_width + 16 > side))) {
        std::fprintf(stderr, "usage: make_river SIDE DIR [SEED [HALF_WIDTH]]\n"
                             "  writes a SIDE x SIDE river (SIDE >= 64) into DIR; HALF_WIDTH, the main channel's\n"
                             "  pixels on either side of its centerline, gives a narrower or wider river than SIDE/64\n");
        return 2;
    }
    const std::string directory = argv[2];
    talvane::test::RiverShape shape = talvane::test::shape_for(side, side);
    // Zero means no HALF_WIDTH was given, which keeps the width from shape_for.
    if (half_width > 0)
        shape.half_width = half_width;

    const std::string mask_base = directory + "/mask";
    const std::string centerline_base = directory + "/centerline";
    std::FILE* mask = std::fopen((mask_base + ".raw").c_str(), "wb");
    std::FILE* centerline = std::fopen((centerline_base + ".raw").c_str(), "wb");
    bool written = mask != nullptr && centerline != nullptr && write_descriptor_of(mask_base, side) &&
                   write_descriptor_of(centerline_base, side);
    // About 16 Mi pixels a strip: a side of 5000 gives strips of 3355 lines, then a last one of
    // 1645. Beyond 16777216 columns the quotient is 0, hence the minimum of one line.
    const int strip = std::max(1, (16 << 20) / side);
    std::optional<talvane::test::SyntheticRiver> river;
    for (int first = 0; written && first < side; first += strip) {
        // Size, shape and seed stay the same for every strip; only the range of lines moves.
        river.emplace(talvane::test::make_river(side, side, shape, static_cast<std::uint32_t>(seed),
                                                {first, std::min(strip, side - first)}));
        written = append(mask, river->mask) && append(centerline, river->centerline);
    }
    // fclose stands before written so that an earlier failure does not leave an open file
    // unclosed.
    for (std::FILE* f : {mask, centerline})
        written = f != nullptr && std::fclose(f) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "make_river: cannot write into '%s': %s\n", directory.c_str(), std::strerror(errno));
        return 1;
    }
    // river holds a value here: written is true and side is at least 64, so the loop ran at least
    // once.
    std::printf("--start %d,%d --start-altitude %.3f --end %d,%d --end-altitude %.3f\n", river->start_line,
                river->start_column, river->start_altitude_m, river->end_line, river->end_column,
                river->end_altitude_m);
    return 0;
}
