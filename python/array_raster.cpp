#include "array_raster.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace talvane {

namespace {

// About a megabyte a strip, as the raw files are read.
int strip_lines(int columns, int bytes_per_pixel)
{
    return std::max(1, (1 << 20) / std::max(1, columns * bytes_per_pixel));
}

void bytes_as_they_are(const std::byte* line, std::ptrdiff_t column_stride, int columns, std::uint8_t* out)
{
    if (column_stride == 1) {
        std::memcpy(out, line, static_cast<std::size_t>(columns));
        return;
    }
    for (int j = 0; j < columns; ++j)
        out[j] = static_cast<std::uint8_t>(line[j * column_stride]);
}

template <class T>
void ones(const std::byte* line, std::ptrdiff_t column_stride, int columns, std::uint8_t* out)
{
    for (int j = 0; j < columns; ++j) {
        T value;
        std::memcpy(&value, line + j * column_stride, sizeof value);
        out[j] = value == 1 ? 1 : 0;
    }
}

template <class Signed, class Unsigned>
auto reader_of_size(char kind)
{
    return kind == 'i' ? &ones<Signed> : &ones<Unsigned>;
}

}  // namespace

ArraySource::ArraySource(const ArrayLayout& layout) : layout_(layout)
{
    const bool integer = layout.kind == 'b' || layout.kind == 'i' || layout.kind == 'u';
    switch (integer ? layout.item_size : 0) {
    case 1:
        read_line_ = layout.kind == 'i' ? &ones<std::int8_t> : &bytes_as_they_are;
        break;
    case 2:
        read_line_ = reader_of_size<std::int16_t, std::uint16_t>(layout.kind);
        break;
    case 4:
        read_line_ = reader_of_size<std::int32_t, std::uint32_t>(layout.kind);
        break;
    case 8:
        read_line_ = reader_of_size<std::int64_t, std::uint64_t>(layout.kind);
        break;
    default:
        throw ArgumentError(std::string("an array of kind '") + layout.kind + "' and " +
                                    std::to_string(layout.item_size) + "-byte items is not one of integers");
    }
}

int ArraySource::preferred_strip_lines() const
{
    return strip_lines(layout_.columns, 1);
}

void ArraySource::read(int first_line, int line_count, std::uint8_t* out)
{
    for (int i = 0; i < line_count; ++i)
        read_line_(layout_.first + static_cast<std::ptrdiff_t>(first_line + i) * layout_.line_stride,
                   layout_.column_stride, layout_.columns, out + static_cast<std::size_t>(i) * static_cast<std::size_t>(layout_.columns));
}

template <class T>
int ArraySink<T>::preferred_strip_lines() const
{
    return strip_lines(columns_, static_cast<int>(sizeof(T)));
}

template <class T>
void ArraySink<T>::write(int first_line, int line_count, const T* values)
{
    const std::size_t columns = static_cast<std::size_t>(columns_);
    std::memcpy(cells_ + static_cast<std::size_t>(first_line) * columns, values,
                static_cast<std::size_t>(line_count) * columns * sizeof(T));
}

template class ArraySink<std::int32_t>;
template class ArraySink<float>;

}  // namespace talvane
