// Raster files: descriptors, byte rasters loaded one line per request, and the result raster
// written as 32-bit little-endian integers.
#include "raster_files.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console_input.h"
#include "run.h"

namespace talvane {

int read_descriptor(std::FILE* in, Descriptor& d)
{
    int* const fields[] = {&d.lines, &d.columns, &d.pixel_width, &d.min_value, &d.max_value, &d.pixel_size};
    AnswerReader reader(in);
    int read = 0;
    for (int* field : fields) {
        if (reader.read_int(*field) != ReadOutcome::stored)
            break;
        ++read;
    }
    return read;
}

bool write_descriptor(std::FILE* out, const Descriptor& d)
{
    return std::fprintf(out, "%d\n%d\n%d\n%d\n%d\n%d\n", d.lines, d.columns, d.pixel_width, d.min_value,
                        d.max_value, d.pixel_size) >= 0;
}

Descriptor result_descriptor(int lines, int columns, int pixel_size)
{
    return {lines, columns, 4, INT_MIN, INT_MAX, pixel_size};
}

long long load_lines(std::FILE* in, Grid<unsigned char> grid)
{
    const auto line_bytes = static_cast<std::size_t>(grid.columns);
    long long loaded = 0;
    for (int i = 0; i < grid.lines; ++i) {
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
        unsigned char* byte = line.data();
        for (int j = 0; j < grid.columns; ++j) {
            const auto value = static_cast<std::uint32_t>(grid(i, j));
            for (int shift = 0; shift < 32; shift += 8)
                *byte++ = static_cast<unsigned char>(value >> shift);
        }
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size())
            return false;
    }
    return true;
}

std::string close_written(std::FILE*& file, bool written, const std::string& path)
{
    int error = errno;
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

}  // namespace talvane

namespace {

// Loads one input raster at the mask's size and closes it. A file that ends early leaves pixels
// at 0; a read that fails stops the run.
void load_input(std::FILE*& file, unsigned char** raster, const std::string& path)
{
    talvane::load_lines(file, {raster, nb_lig, nb_col});
    const int error = errno;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    file = nullptr;
    if (failed)
        talvane::refuse_file("read", path, error);
}

}  // namespace

// Loads both input rasters at the mask's size.
void lecture()
{
    load_input(f1, tab_mask, talvane::mask_raster_path());
    load_input(f2, tab_soul, talvane::soul_raster_path());
}

// Writes the result raster; an incomplete file is removed and the run stops.
void save()
{
    const bool written = talvane::write_lines(f3, talvane::Grid<const int>{itab_out, nb_lig, nb_col});
    const std::string& path = talvane::result_raster_path();
    if (const std::string failure = talvane::close_written(f3, written, path); !failure.empty())
        talvane::refuse("\n Cannot write " + path + ": " + failure + "; the file is removed\n");
}
