/*
 * Turns lines of text into a byte raster, one character per cell; the initializer-list form copies
 * its pointers into a vector and leaves the work to the other overload.
 */
#include "grids.h"

#include <cstring>

namespace talvane::test {

Raster<unsigned char> make_bytes(std::initializer_list<const char*> lines)
{
    return make_bytes(std::vector<const char*>(lines));
}

Raster<unsigned char> make_bytes(const std::vector<const char*>& lines)
{
    // The first line sets the width, so later lines must be at least as long.
    const int columns = lines.empty() ? 0 : static_cast<int>(std::strlen(lines.front()));
    Raster<unsigned char> g(static_cast<int>(lines.size()), columns);
    int i = 0;
    for (const char* line : lines) {
        for (int j = 0; j < columns; ++j) {
            const char c = line[j];
            // '7' gives 7, 'A' gives 65.
            g(i, j) = static_cast<unsigned char>(c >= '0' && c <= '9' ? c - '0' : c);
        }
        ++i;
    }
    return g;
}

}  // namespace talvane::test
