/*
 * Feeds array pixels to a run as one flag byte each and copies its results back into arrays. The
 * source's constructor settles once how a pixel is decoded, and read then takes one of three
 * paths: bytes passed on, bytes looked up in a table, or wider integers decoded and tested. Both
 * ends work directly on the caller's memory, which must outlive them.
 */
#include "array_raster.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace talvane {

namespace {

// About a megabyte a strip, as the raw files are read.
int strip_lines(int columns, int bytes_per_pixel)
{
    // The inner max avoids dividing by zero columns, the outer keeps one line for very wide rows:
    // 1000 columns of 4 bytes give 1048576 / 4000 = 262 lines.
    return std::max(1, (1 << 20) / std::max(1, columns * bytes_per_pixel));
}

template <class T>
long long value_at(const std::byte* pixel)
{
    T value;
    // Copied because arbitrary strides can leave a pixel unaligned for T.
    std::memcpy(&value, pixel, sizeof value);
    // A plain cast would turn 2^64 - 1 into -1, which could match a listed -1.
    if constexpr (std::is_same_v<T, std::uint64_t>)
        return static_cast<long long>(std::min<std::uint64_t>(value, INT64_MAX));  // beyond, it saturates
    else
        return static_cast<long long>(value);
}

template <class Signed, class Unsigned>
auto reader_of(char kind)
{
    return kind == 'i' ? &value_at<Signed> : &value_at<Unsigned>;
}

}  // namespace

ArraySource::ArraySource(const ArrayLayout& layout, const std::optional<CountedValues>& values)
    : layout_(layout), counted_(values.value_or(CountedValues({{1, 1}}))), byte_flags_(counted_.byte_flags({}))
{
    // Other kinds become size 0, so a 4-byte float reaches the throw instead of being read as an
    // integer.
    const bool integer = layout.kind == 'b' || layout.kind == 'i' || layout.kind == 'u';
    switch (integer ? layout.item_size : 0) {
    case 1:
        read_value_ = reader_of<std::int8_t, std::uint8_t>(layout.kind);
        // Signed bytes go through read_value_: the table's unsigned index would take -1 for 255.
        bytes_ = layout.kind != 'i';
        // Tests the argument, since counted_ holds the default {1, 1} even when none was given.
        as_they_are_ = bytes_ && !values;
        break;
    case 2:
        read_value_ = reader_of<std::int16_t, std::uint16_t>(layout.kind);
        break;
    case 4:
        read_value_ = reader_of<std::int32_t, std::uint32_t>(layout.kind);
        break;
    case 8:
        read_value_ = reader_of<std::int64_t, std::uint64_t>(layout.kind);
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
    const std::ptrdiff_t stride = layout_.column_stride;
    for (int i = 0; i < line_count; ++i) {
        const std::byte* const line = layout_.first + static_cast<std::ptrdiff_t>(first_line + i) * layout_.line_stride;
        std::uint8_t* const flags = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(layout_.columns);
        if (as_they_are_ && stride == 1) {
            std::memcpy(flags, line, static_cast<std::size_t>(layout_.columns));
            continue;
        }
        for (int j = 0; j < layout_.columns; ++j) {
            const std::byte* const pixel = line + j * stride;
            if (as_they_are_)
                flags[j] = static_cast<std::uint8_t>(*pixel);
            else if (bytes_)
                flags[j] = byte_flags_[static_cast<std::uint8_t>(*pixel)];
            else
                flags[j] = counted_.counts(read_value_(pixel)) ? 1 : 0;
        }
    }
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

// The member templates are defined only here, so each T used elsewhere needs its instantiation.
template class ArraySink<std::int32_t>;
template class ArraySink<float>;

}  // namespace talvane
