// Rasters owned by a test, built from literals and handed to the core as grids.
#ifndef TALVANE_TEST_GRIDS_H
#define TALVANE_TEST_GRIDS_H

#include <initializer_list>
#include <string>
#include <vector>

#include "raster_files.h"

namespace talvane::test {

template <class T>
class OwnedGrid {
public:
    OwnedGrid(int lines, int columns, T fill = T{})
        : lines_(lines), columns_(columns),
          cells_(static_cast<std::size_t>(lines) * static_cast<std::size_t>(columns), fill)
    {
        for (int i = 0; i < lines; ++i)
            rows_.push_back(cells_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns));
    }
    OwnedGrid(const OwnedGrid& other) : OwnedGrid(other.lines_, other.columns_) { cells_ = other.cells_; }
    OwnedGrid& operator=(const OwnedGrid&) = delete;

    Grid<T> grid() { return {rows_.data(), lines_, columns_}; }
    Grid<const T> view() const { return {rows_.data(), lines_, columns_}; }
    T& operator()(int i, int j) { return rows_[static_cast<std::size_t>(i)][j]; }
    const T& operator()(int i, int j) const { return rows_[static_cast<std::size_t>(i)][j]; }
    int lines() const { return lines_; }
    int columns() const { return columns_; }
    const std::vector<T>& cells() const { return cells_; }
    std::vector<T>& cells() { return cells_; }

private:
    int lines_;
    int columns_;
    std::vector<T> cells_;
    std::vector<T*> rows_;
};

// A byte raster from lines of digits: "0110" gives 0, 1, 1, 0; any other character gives its code.
OwnedGrid<unsigned char> make_bytes(std::initializer_list<const char*> lines);

}  // namespace talvane::test

#endif
