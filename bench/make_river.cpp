// Writes a synthetic river as talvane's inputs: DIR/mask.raw and DIR/centerline.raw with their
// descriptors, and prints the end points as talvane-batch options.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "descriptor.h"
#include "river_generator.h"

namespace {

bool write_file(const std::string& path, const void* bytes, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

bool write_raster(const std::string& base, const talvane::Raster<unsigned char>& raster)
{
    std::FILE* d = std::fopen((base + ".txt").c_str(), "w");
    if (d == nullptr)
        return false;
    const bool described = talvane::write_descriptor(d, {raster.lines(), raster.columns(), 1, 0, 255, 1});
    return std::fclose(d) == 0 && described && write_file(base + ".raw", raster.cells().data(), raster.cells().size());
}

}  // namespace

int main(int argc, char** argv)
{
    int side = 0;
    unsigned seed = 1;
    if (argc < 3 || std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), side).ec != std::errc{} || side < 64 ||
        (argc > 3 && std::from_chars(argv[3], argv[3] + std::strlen(argv[3]), seed).ec != std::errc{})) {
        std::fprintf(stderr, "usage: make_river SIDE DIR [SEED]\n  writes a SIDE x SIDE river (SIDE >= 64) into DIR\n");
        return 2;
    }
    const std::string directory = argv[2];
    const auto river = talvane::test::make_river(side, side, talvane::test::shape_for(side, side), seed);
    if (!write_raster(directory + "/mask", river.mask) || !write_raster(directory + "/centerline", river.centerline)) {
        std::fprintf(stderr, "make_river: cannot write into '%s': %s\n", directory.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("--start %d,%d --start-altitude %.3f --end %d,%d --end-altitude %.3f\n", river.start_line,
                river.start_column, river.start_altitude_m, river.end_line, river.end_column, river.end_altitude_m);
    return 0;
}
