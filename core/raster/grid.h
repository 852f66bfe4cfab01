// Rasters as the core sees them: a view of row pointers that owns nothing, an owned raster that
// hands out such views, the no-value markers and the 8-neighbour order every scan uses.
#ifndef TALVANE_CORE_GRID_H
#define TALVANE_CORE_GRID_H

#include <array>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

namespace talvane {

constexpr int no_value = -99999;  // altitude unknown, centimetres

// What a strip holds at a pixel without a value: no_value in whole centimetres or hundredths, NaN in
// floating-point values.
template <class T>
constexpr T blank_value()
{
    if constexpr (std::is_floating_point_v<T>)
        return std::numeric_limits<T>::quiet_NaN();
    else
        return static_cast<T>(no_value);
}

// A raster of row pointers; owns nothing. T* const* lets an int** bind to Grid<const int>.
template <class T>
struct Grid {
    T* const* rows = nullptr;
    int lines = 0;
    int columns = 0;
    T& operator()(int i, int j) const { return rows[i][j]; }
    bool contains(int i, int j) const { return i >= 0 && i < lines && j >= 0 && j < columns; }
    bool empty() const { return rows == nullptr; }
    operator Grid<const T>() const { return {rows, lines, columns}; }
};

// A raster that owns its pixels, one contiguous block, line after line.
template <class T>
class Raster {
public:
    Raster(int lines, int columns, T fill = T{})
        : lines_(lines), columns_(columns),
          cells_(static_cast<std::size_t>(lines) * static_cast<std::size_t>(columns), fill)
    {
        point_rows();
    }
    Raster(const Raster& other) : lines_(other.lines_), columns_(other.columns_), cells_(other.cells_)
    {
        point_rows();
    }
    Raster(Raster&&) noexcept = default;  // the block moves with its rows
    Raster& operator=(const Raster&) = delete;

    Grid<T> grid() { return {rows_.data(), lines_, columns_}; }
    Grid<const T> view() const { return {rows_.data(), lines_, columns_}; }
    T& operator()(int i, int j) { return rows_[static_cast<std::size_t>(i)][j]; }
    const T& operator()(int i, int j) const { return rows_[static_cast<std::size_t>(i)][j]; }
    int lines() const { return lines_; }
    int columns() const { return columns_; }
    const std::vector<T>& cells() const { return cells_; }
    std::vector<T>& cells() { return cells_; }

private:
    void point_rows()
    {
        rows_.resize(static_cast<std::size_t>(lines_));
        for (std::size_t i = 0; i < rows_.size(); ++i)
            rows_[i] = cells_.data() + i * static_cast<std::size_t>(columns_);
    }

    int lines_;
    int columns_;
    std::vector<T> cells_;
    std::vector<T*> rows_;
};

// The eight neighbours of a pixel, clockwise from the upper left (the order of every scan of
// the walk and of the fill), each with its bit in the first step's neighbour code.
struct Neighbour {
    int line_offset;
    int column_offset;
    int bit;
};
inline constexpr std::array<Neighbour, 8> neighbours{{
    {-1, -1, 1}, {-1, 0, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 16}, {1, 0, 32}, {1, -1, 64}, {0, -1, 128},
}};

}  // namespace talvane

#endif
