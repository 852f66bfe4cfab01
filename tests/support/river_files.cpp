/*
 * Each grid becomes a raw pixel file and a text descriptor sharing one base name, while centimetre
 * values become bytes by shifting, so the host's byte order has no effect.
 */
#include "river_files.h"

#include <cstdint>

namespace talvane::test {

namespace {

void write_raster(const TempDir& dir, const std::string& name, const Raster<unsigned char>& grid)
{
    dir.write("images/rivers/" + name + ".raw", std::string(grid.cells().begin(), grid.cells().end()));
    // Lines come before columns: a grid of 3 lines and 5 columns gives 3, 5, 1, 0, 255, 5, one
    // number per line.
    dir.write("images/rivers/" + name + ".txt",
              std::to_string(grid.lines()) + "\n" + std::to_string(grid.columns()) + "\n1\n0\n255\n5\n");
}

}  // namespace

void write_river(const TempDir& dir, const Raster<unsigned char>& mask, const Raster<unsigned char>& centerline)
{
    write_raster(dir, "m1", mask);
    write_raster(dir, "s1", centerline);
}

std::string result_raster(const std::vector<int>& centimetres)
{
    std::string bytes;
    for (const int value : centimetres) {
        // The conversion wraps modulo 2^32, so -2 becomes 0xFFFFFFFE and is written FE FF FF FF.
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((bits >> shift) & 0xFFu);
    }
    return bytes;
}

}  // namespace talvane::test
