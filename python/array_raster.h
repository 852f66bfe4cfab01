// numpy arrays as the rasters of a run: any 2-D array of integers or booleans read strip by strip
// where it lies, whatever its strides, and the results written into arrays.
#ifndef TALVANE_PYTHON_ARRAY_RASTER_H
#define TALVANE_PYTHON_ARRAY_RASTER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "counted_values.h"
#include "line_stream.h"

namespace talvane {

// A value the run cannot use; the message names the argument and what is wrong.
class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Where an array's pixels lie and what they are. Strides are in bytes and may be negative.
struct ArrayLayout {
    const std::byte* first = nullptr;  // line 0, column 0
    int lines = 0;
    int columns = 0;
    std::ptrdiff_t line_stride = 0;
    std::ptrdiff_t column_stride = 0;
    char kind = 'u';  // numpy's: 'b' boolean, 'i' signed, 'u' unsigned; native byte order
    int item_size = 1;
};

// Yields flags, 1 where a pixel's value is one of values, 0 elsewhere; without values, by the
// console program's rule: the bytes of a uint8 or boolean array as they are, as a raw file's, and
// 1 where any other integer equals 1. Reads only: the array is never changed.
class ArraySource : public LineSource {
public:
    // Throws ArgumentError for a kind or item size that is not an integer's.
    explicit ArraySource(const ArrayLayout& layout, const std::optional<CountedValues>& values = std::nullopt);
    int lines() const override { return layout_.lines; }
    int columns() const override { return layout_.columns; }
    int preferred_strip_lines() const override;
    void read(int first_line, int line_count, std::uint8_t* out) override;

private:
    using ReadValue = long long (*)(const std::byte* pixel);
    ArrayLayout layout_;
    CountedValues counted_;
    std::array<std::uint8_t, 256> byte_flags_;
    ReadValue read_value_ = nullptr;
    bool bytes_ = false;        // unsigned bytes or booleans, told through byte_flags_
    bool as_they_are_ = false;  // and passed on as they are
};

// Writes into lines x columns values (centimetres, metres, distances), a strip of lines at a time
// in any order.
template <class T>
class ArraySink : public LineSink<T> {
public:
    ArraySink(T* cells, int lines, int columns) : cells_(cells), lines_(lines), columns_(columns) {}
    int lines() const override { return lines_; }
    int columns() const override { return columns_; }
    int preferred_strip_lines() const override;
    void write(int first_line, int line_count, const T* values) override;
    void finish() override {}
    bool writes_in_any_order() const override { return true; }

private:
    T* cells_;
    int lines_;
    int columns_;
};

}  // namespace talvane

#endif
