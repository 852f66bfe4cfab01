// Descriptors: six integers read by the token rules, checked for a usable size, written one a line.
#include "descriptor.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "errors.h"
#include "token_reader.h"

namespace talvane {

int read_descriptor(std::FILE* in, Descriptor& d)
{
    int* const fields[] = {&d.lines, &d.columns, &d.pixel_width, &d.min_value, &d.max_value, &d.pixel_size};
    TokenReader reader(in);
    // The byte order mark some editors put at the start of a text saved as UTF-8.
    reader.skip_prefix("\xEF\xBB\xBF");
    int read = 0;
    for (int* field : fields) {
        if (reader.read_int(*field) != ReadOutcome::stored)
            break;
        ++read;
    }
    return read;
}

int read_checked_descriptor(std::FILE* in, const std::string& path, Descriptor& d)
{
    const int read = read_descriptor(in, d);
    if (std::ferror(in) != 0)
        throw FileError("Cannot read " + path + ": " + std::strerror(errno));
    if (read < 2)
        throw InputError("Wrong descriptor " + path +
                         ": it must begin with the number of lines and the number of columns");
    if (d.lines < 1 || d.columns < 1)
        throw InputError("Wrong size in " + path + ": " + std::to_string(d.lines) + " lines, " +
                         std::to_string(d.columns) + " columns (both must be at least 1)");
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

}  // namespace talvane
