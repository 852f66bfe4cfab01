// The centerline as the network walk takes it: its pixels in raster order, found by place and by
// nearness, told apart into 8-connected pieces, and the 8-neighbour steps between them.
#ifndef TALVANE_CORE_CENTERLINE_INDEX_H
#define TALVANE_CORE_CENTERLINE_INDEX_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "grid.h"

namespace talvane {

struct LineColumn {
    int line = 0;
    int column = 0;
    auto operator<=>(const LineColumn&) const = default;
};

// The pixels of a raster whose value is exactly 1, in raster order: the centerline as the network
// walk takes it.
std::vector<LineColumn> pixels_at_one(Grid<const unsigned char> raster);

// What the parts of the network walk share: pixels are named by their index in raster order.
namespace network {

inline constexpr double not_reached = std::numeric_limits<double>::infinity();
inline constexpr int none = -1;

inline std::size_t at(int index)
{
    return static_cast<std::size_t>(index);
}

inline double straight_distance(LineColumn a, LineColumn b)
{
    const double dl = a.line - b.line;
    const double dc = a.column - b.column;
    return std::sqrt(dl * dl + dc * dc);
}

inline bool eight_neighbours(LineColumn a, LineColumn b)
{
    return std::abs(a.line - b.line) <= 1 && std::abs(a.column - b.column) <= 1;
}

// The centerline pixels in raster order, with where each line's pixels begin, so that the pixels
// near one are found from its own line outward.
class CenterlineIndex {
public:
    explicit CenterlineIndex(std::span<const LineColumn> pixels);

    int size() const { return static_cast<int>(pixels_.size()); }
    LineColumn operator[](int index) const { return pixels_[at(index)]; }

    std::optional<int> find(LineColumn p) const
    {
        const int slot = slot_of_line(p.line);
        if (slot == none)
            return std::nullopt;
        const auto line_end = pixels_.begin() + starts_[at(slot) + 1];
        const auto it = std::lower_bound(pixels_.begin() + starts_[at(slot)], line_end, p);
        if (it == line_end || *it != p)
            return std::nullopt;
        return static_cast<int>(it - pixels_.begin());
    }

    // Calls visit(q) for every pixel q at most reach lines from p and at most half(lines apart)
    // columns from it, p itself included.
    template <class Half, class Visit>
    void visit_near(int p, int reach, const Half& half, const Visit& visit) const
    {
        const LineColumn a = pixels_[at(p)];
        const int slot = slot_[at(p)];
        const int last_slot = static_cast<int>(lines_.size()) - 1;
        for (int s = std::max(0, slot - reach); s <= std::min(last_slot, slot + reach); ++s) {
            const int dl = lines_[at(s)] - a.line;
            if (std::abs(dl) > reach)
                continue;
            const int columns = half(dl);
            const auto line_end = pixels_.begin() + starts_[at(s) + 1];
            auto it = std::lower_bound(pixels_.begin() + starts_[at(s)], line_end,
                                       LineColumn{lines_[at(s)], a.column - columns});
            for (; it != line_end && it->column <= a.column + columns; ++it)
                visit(static_cast<int>(it - pixels_.begin()));
        }
    }

    // Calls visit(q) for every 8-neighbour q of p, p itself included.
    template <class Visit>
    void visit_neighbours(int p, const Visit& visit) const
    {
        visit_near(p, 1, [](int) { return 1; }, visit);
    }

    // Calls visit(q) for the pixels q at most reach from p in lines and in columns, p itself
    // included, its own line first and then lines ever farther away, each from p's column outward;
    // visit returns how far in lines and columns a pixel may still lie to be worth visiting, so
    // that a search for the nearest stops once nothing nearer can follow.
    template <class Visit>
    void visit_outward(int p, double reach, const Visit& visit) const
    {
        const LineColumn a = pixels_[at(p)];
        const int last_slot = static_cast<int>(lines_.size()) - 1;
        double bound = reach;
        const auto near_enough = [&](int column) { return std::abs(static_cast<double>(column) - a.column) <= bound; };
        for (int below = slot_[at(p)], above = below + 1; below >= 0 || above <= last_slot;) {
            const long long below_lines = below >= 0 ? a.line - lines_[at(below)] : std::numeric_limits<long long>::max();
            const long long above_lines = above <= last_slot ? lines_[at(above)] - a.line : std::numeric_limits<long long>::max();
            const int s = below_lines <= above_lines ? below-- : above++;
            if (static_cast<double>(std::min(below_lines, above_lines)) > bound)
                return;
            const auto line_begin = pixels_.begin() + starts_[at(s)];
            const auto line_end = pixels_.begin() + starts_[at(s) + 1];
            const auto middle = std::lower_bound(line_begin, line_end, LineColumn{lines_[at(s)], a.column});
            for (auto it = middle; it != line_end && near_enough(it->column); ++it)
                bound = visit(static_cast<int>(it - pixels_.begin()));
            for (auto it = middle; it != line_begin && near_enough(std::prev(it)->column); --it)
                bound = visit(static_cast<int>(std::prev(it) - pixels_.begin()));
        }
    }

private:
    // The line's place among those that hold a pixel, or none.
    int slot_of_line(int line) const
    {
        if (!line_slots_.empty()) {
            const long long k = static_cast<long long>(line) - lines_.front();
            return k >= 0 && k < static_cast<long long>(line_slots_.size()) ? line_slots_[static_cast<std::size_t>(k)] : none;
        }
        const auto it = std::lower_bound(lines_.begin(), lines_.end(), line);
        return it != lines_.end() && *it == line ? static_cast<int>(it - lines_.begin()) : none;
    }

    std::span<const LineColumn> pixels_;
    std::vector<int> lines_;   // the lines that hold a pixel, in order
    std::vector<int> starts_;  // where each of them begins, and the end
    std::vector<int> slot_;    // each pixel's line among them
    // For every line from the first to the last, its place among them or none; empty where the
    // lines spread far wider than the pixels are many.
    std::vector<int> line_slots_;
};

// Elements joined by a union of disjoint sets, to tell 8-connected pieces apart.
class Pieces {
public:
    explicit Pieces(int count) : parent_(at(count)) { std::iota(parent_.begin(), parent_.end(), 0); }
    int root(int a)
    {
        while (parent_[at(a)] != a) {
            parent_[at(a)] = parent_[at(parent_[at(a)])];
            a = parent_[at(a)];
        }
        return a;
    }
    void join(int a, int b) { parent_[at(root(a))] = root(b); }

private:
    std::vector<int> parent_;
};

// Adjacency lists, all in one array.
struct Adjacency {
    std::vector<int> first;  // size + 1 offsets
    std::vector<int> others;
    std::span<const int> of(int index) const
    {
        return std::span<const int>(others).subspan(at(first[at(index)]),
                                                    at(first[at(index) + 1] - first[at(index)]));
    }
};

// Items sorted into lists, each list in the order of its items: item k goes, as value(k), to the
// list key(k), or to none where key(k) is none.
template <class Key, class Value>
Adjacency grouped(int lists, int items, const Key& key, const Value& value)
{
    Adjacency grouped;
    grouped.first.assign(at(lists) + 1, 0);
    for (int k = 0; k < items; ++k)
        if (key(k) != none)
            ++grouped.first[at(key(k)) + 1];
    std::partial_sum(grouped.first.begin(), grouped.first.end(), grouped.first.begin());
    grouped.others.resize(at(grouped.first.back()));
    std::vector<int> filled(grouped.first.begin(), grouped.first.end() - 1);
    for (int k = 0; k < items; ++k)
        if (key(k) != none)
            grouped.others[at(filled[at(key(k))]++)] = value(k);
    return grouped;
}

// Every 8-neighbour step.
Adjacency build_steps(const CenterlineIndex& index);

// Each pixel's 8-connected piece, named by one of its pixels.
std::vector<int> pieces_of(const CenterlineIndex& index);

}  // namespace network

}  // namespace talvane

#endif
