// The cross-sections grow from their sites together, as one shortest-path search over a bucket
// queue: the step lengths are small integers, so a ring of buckets replaces the heap.
#include "cross_sections.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace talvane {

namespace {

constexpr std::int32_t straight_step = 5;
constexpr std::int32_t diagonal_step = 7;
constexpr std::int32_t unreached = std::numeric_limits<std::int32_t>::max();

}  // namespace

Raster<std::int32_t> assign_cross_sections(Grid<const unsigned char> river, std::span<const LineColumn> sites)
{
    const int lines = river.lines, columns = river.columns;
    Raster<std::int32_t> section(lines, columns, no_section);
    Raster<std::int32_t> length(lines, columns, unreached);
    // Each bucket holds the pixels at one length, modulo the ring's size; a pixel may sit in a
    // bucket more than once, and only its entry at its final length and section counts.
    std::array<std::vector<LineColumn>, diagonal_step + 1> ring;
    const auto better = [&](int i, int j, std::int32_t l, std::int32_t s) {
        return l < length(i, j) || (l == length(i, j) && s < section(i, j));
    };
    for (std::size_t s = 0; s < sites.size(); ++s) {
        const LineColumn p = sites[s];
        if (better(p.line, p.column, 0, static_cast<std::int32_t>(s))) {
            length(p.line, p.column) = 0;
            section(p.line, p.column) = static_cast<std::int32_t>(s);
            ring[0].push_back(p);
        }
    }
    std::size_t waiting = ring[0].size();
    std::vector<LineColumn> current;
    for (std::int32_t at = 0; waiting > 0; ++at) {
        std::vector<LineColumn>& bucket = ring[static_cast<std::size_t>(at) % ring.size()];
        current.swap(bucket);
        bucket.clear();
        waiting -= current.size();
        // A site's own length is 0, but its section may be taken by a lower one at 0 too: the
        // entries of a bucket are settled in any order, since every step lengthens the path.
        for (const LineColumn p : current) {
            if (length(p.line, p.column) != at)
                continue;
            const std::int32_t s = section(p.line, p.column);
            for (const Neighbour& n : neighbours) {
                const int i = p.line + n.line_offset, j = p.column + n.column_offset;
                if (!river.contains(i, j) || river(i, j) == 0)
                    continue;
                const std::int32_t l = at + (n.line_offset != 0 && n.column_offset != 0 ? diagonal_step : straight_step);
                if (better(i, j, l, s)) {
                    length(i, j) = l;
                    section(i, j) = s;
                    ring[static_cast<std::size_t>(l) % ring.size()].push_back({i, j});
                    ++waiting;
                }
            }
        }
        current.clear();
    }
    for (const LineColumn p : sites)
        if (river(p.line, p.column) == 0)
            section(p.line, p.column) = no_section;
    return section;
}

double quantile(std::span<float> values, double share)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const double rank = share * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(below), values.end());
    const double low = values[below];
    if (below + 1 >= values.size())
        return low;
    const double high = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(below) + 1, values.end());
    return low + (rank - static_cast<double>(below)) * (high - low);
}

std::vector<double> sample_cross_sections(Grid<const std::int32_t> sections, Grid<const float> dem,
                                          std::size_t sites, double share)
{
    // The values of each section side by side: counted, then placed.
    std::vector<std::size_t> first(sites + 1, 0);
    const auto valued = [&](int i, int j) { return sections(i, j) != no_section && !std::isnan(dem(i, j)); };
    for (int i = 0; i < sections.lines; ++i)
        for (int j = 0; j < sections.columns; ++j)
            if (valued(i, j))
                ++first[static_cast<std::size_t>(sections(i, j)) + 1];
    for (std::size_t s = 0; s < sites; ++s)
        first[s + 1] += first[s];
    std::vector<float> values(first[sites]);
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (int i = 0; i < sections.lines; ++i)
        for (int j = 0; j < sections.columns; ++j)
            if (valued(i, j))
                values[next[static_cast<std::size_t>(sections(i, j))]++] = dem(i, j);
    std::vector<double> samples(sites);
    for (std::size_t s = 0; s < sites; ++s)
        samples[s] = quantile(std::span(values).subspan(first[s], first[s + 1] - first[s]), share);
    return samples;
}

}  // namespace talvane
