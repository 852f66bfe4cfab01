// The reduced copies of a raster that a reader shows it by when zoomed out, made from its strips as
// they become final: each level half the one below it, a pixel the mean of the valued pixels under
// it, weighted by how much of each it covers.
#ifndef TALVANE_CORE_OVERVIEW_PYRAMID_H
#define TALVANE_CORE_OVERVIEW_PYRAMID_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "line_stream.h"

namespace talvane {

struct LevelSize {
    int columns = 0, lines = 0;
    friend bool operator==(const LevelSize&, const LevelSize&) = default;
};

// The sizes of the levels above a raster of columns x lines: each half the one below, rounded
// down (one pixel at least); count of them, or with count < 0 as many as make the last one fit in
// one block of block_side.
inline std::vector<LevelSize> overview_sizes(int columns, int lines, int block_side, int count)
{
    std::vector<LevelSize> sizes;
    LevelSize size{columns, lines};
    while (count < 0 ? size.columns > block_side || size.lines > block_side
                     : static_cast<int>(sizes.size()) < count) {
        if (size.columns == 1 && size.lines == 1)
            break;
        size = {std::max(1, size.columns / 2), std::max(1, size.lines / 2)};
        sizes.push_back(size);
    }
    return sizes;
}

// Where source pixel (or line) k of a row of n falls in a row of m: the one or two reduced pixels
// whose span covers it, with the share of it that each covers. Reduced pixel j spans [j r, (j + 1) r)
// of the source, r = n / m >= 1, so that a source pixel meets two at most.
struct Cover {
    int first = 0;
    double first_share = 1.0;
    int second = -1;  // none
    double second_share = 0.0;
};
inline std::vector<Cover> covers(int n, int m)
{
    std::vector<Cover> of_source(static_cast<std::size_t>(n));
    const auto n64 = static_cast<std::int64_t>(n), m64 = static_cast<std::int64_t>(m);
    for (std::int64_t k = 0; k < n64; ++k) {
        const std::int64_t j = std::min(m64 - 1, k * m64 / n64);
        Cover& cover = of_source[static_cast<std::size_t>(k)];
        cover.first = static_cast<int>(j);
        // The span of j ends inside pixel k: k's rest is j + 1's.
        if (j + 1 < m64 && (j + 1) * n64 < (k + 1) * m64) {
            cover.first_share = static_cast<double>((j + 1) * n64 - k * m64) / static_cast<double>(m64);
            cover.second = static_cast<int>(j + 1);
            cover.second_share = 1.0 - cover.first_share;
        }
    }
    return of_source;
}

// Takes a raster's strips in order, top to bottom, and hands each level's lines on as they are
// complete, each level's in order, a lower level's line before the line it completes above.
// T: std::int32_t (means rounded to the nearest, halves away from zero), float or double.
template <class T>
class OverviewPyramid {
public:
    // line: the whole line; held: the runs of columns, in order, outside which it holds no value.
    // level: 0 for the first above the raster.
    using LineOut = std::function<void(int level, int line, const T* values, const std::vector<ColumnRun>& held)>;

    OverviewPyramid(int columns, int lines, const std::vector<LevelSize>& sizes, double nodata, LineOut out)
        : nodata_(nodata), blank_(static_cast<T>(nodata)), out_(std::move(out))
    {
        LevelSize below{columns, lines};
        for (const LevelSize& size : sizes) {
            Level level;
            level.size = size;
            level.column_covers = covers(below.columns, size.columns);
            level.line_covers = covers(below.lines, size.lines);
            for (Row& row : level.rows) {
                row.sums.assign(static_cast<std::size_t>(size.columns), 0.0);
                row.weights.assign(static_cast<std::size_t>(size.columns), 0.0);
            }
            level.line.assign(static_cast<std::size_t>(size.columns), blank_);
            level.halves_columns = below.columns == 2 * size.columns;
            levels_.push_back(std::move(level));
            below = size;
        }
        source_columns_ = columns;
    }

    // line_count whole lines from first_line; held: where they may hold a value (null: anywhere).
    void add(int first_line, int line_count, const T* values, const std::vector<ColumnRun>* held)
    {
        if (levels_.empty())
            return;
        const std::vector<ColumnRun> every = {{0, source_columns_}};
        const auto line_size = static_cast<std::size_t>(source_columns_);
        const std::vector<ColumnRun>& runs = held != nullptr ? *held : every;
        for (int k = 0; k < line_count; ++k)
            take_line(0, first_line + k, values + static_cast<std::size_t>(k) * line_size, runs);
    }

private:
    struct Row {
        std::vector<double> sums, weights;
        std::vector<ColumnRun> touched;  // the runs of columns added to, as they came
    };
    struct Level {
        LevelSize size;
        std::vector<Cover> column_covers, line_covers;
        Row rows[2];          // of the reduced lines open, by parity
        std::vector<T> line;  // the line handed on, blank outside its held columns
        std::vector<ColumnRun> held;  // of the line handed on
        bool halves_columns = false;  // an even number of columns below: two to a reduced pixel
    };

    bool is_valued(T value) const
    {
        if constexpr (std::is_floating_point_v<T>)
            return !std::isnan(value) && static_cast<double>(value) != nodata_;
        else
            return static_cast<double>(value) != nodata_;
    }

    T mean(double sum, double weight) const
    {
        const double value = sum / weight;
        if constexpr (std::is_integral_v<T>)
            return static_cast<T>(std::lround(value));
        else
            return static_cast<T>(value);
    }

    // One source line into the level above it, its runs of held columns alone; then the reduced
    // lines it completes are handed on.
    void take_line(std::size_t index, int line, const T* values, std::span<const ColumnRun> held)
    {
        Level& level = levels_[index];
        const Cover& down = level.line_covers[static_cast<std::size_t>(line)];
        for (const ColumnRun& run : held) {
            if (run.count <= 0)
                continue;
            add_run(level, down.first, down.first_share, values, run);
            if (down.second >= 0)
                add_run(level, down.second, down.second_share, values, run);
        }
        // A reduced line is complete when its span's last source line has been taken.
        const bool last_source = line + 1 == static_cast<int>(level.line_covers.size());
        for (int reduced = down.first; reduced <= std::max(down.first, down.second); ++reduced) {
            const bool completes = last_source || level.line_covers[static_cast<std::size_t>(line + 1)].first > reduced;
            if (completes && reduced >= 0)
                hand_on(index, reduced);
        }
    }

    // The valued pixels of a run of a source line into a reduced line, each by the share of it that
    // the line covers.
    void add_run(Level& level, int reduced_line, double line_share, const T* values, ColumnRun run)
    {
        Row& row = level.rows[reduced_line % 2];
        const Cover* covers = level.column_covers.data();
        const int lowest = covers[run.first].first;
        const Cover& last = covers[run.first + run.count - 1];
        row.touched.push_back({lowest, std::max(last.first, last.second) + 1 - lowest});
        double* const sums = row.sums.data();
        double* const weights = row.weights.data();
        const int end = run.first + run.count;
        if (level.halves_columns) {  // every source pixel wholly under one reduced pixel
            for (int x = run.first; x < end; ++x)
                if (const T value = values[x]; is_valued(value)) {
                    sums[x / 2] += line_share * static_cast<double>(value);
                    weights[x / 2] += line_share;
                }
            return;
        }
        for (int x = run.first; x < end; ++x) {
            const T value = values[x];
            if (!is_valued(value))
                continue;
            const Cover& across = covers[x];
            const double share = line_share * across.first_share;
            sums[across.first] += share * static_cast<double>(value);
            weights[across.first] += share;
            if (across.second >= 0) {
                const double rest = line_share * across.second_share;
                sums[across.second] += rest * static_cast<double>(value);
                weights[across.second] += rest;
            }
        }
    }

    void hand_on(std::size_t index, int reduced_line)
    {
        Level& level = levels_[index];
        Row& row = level.rows[reduced_line % 2];
        std::vector<ColumnRun>& held = level.held;
        joined_runs(row.touched, held);
        row.touched.clear();
        for (const ColumnRun& run : held)
            for (int j = run.first; j < run.first + run.count; ++j) {
                auto& weight = row.weights[static_cast<std::size_t>(j)];
                auto& sum = row.sums[static_cast<std::size_t>(j)];
                level.line[static_cast<std::size_t>(j)] = weight > 0.0 ? mean(sum, weight) : blank_;
                sum = weight = 0.0;
            }
        out_(static_cast<int>(index), reduced_line, level.line.data(), held);
        if (index + 1 < levels_.size())
            take_line(index + 1, reduced_line, level.line.data(), held);
        for (const ColumnRun& run : held)
            std::fill_n(level.line.begin() + run.first, run.count, blank_);
    }

    // The runs sorted and those that meet or overlap made one.
    static void joined_runs(std::vector<ColumnRun>& runs, std::vector<ColumnRun>& joined)
    {
        std::sort(runs.begin(), runs.end(), [](ColumnRun a, ColumnRun b) { return a.first < b.first; });
        joined.clear();
        for (const ColumnRun& run : runs) {
            if (!joined.empty() && run.first <= joined.back().first + joined.back().count)
                joined.back().count = std::max(joined.back().count, run.first + run.count - joined.back().first);
            else
                joined.push_back(run);
        }
    }

    double nodata_;
    T blank_;
    LineOut out_;
    std::vector<Level> levels_;
    int source_columns_ = 0;
};

}  // namespace talvane

#endif
