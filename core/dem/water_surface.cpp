// The fill keeps the next layer as a list, and gives its pixels their means only once the whole
// layer is found, so that no pixel reads one of its own layer. The spread looks for the nearest
// points ring by ring over a coarse grid of buckets.
#include "water_surface.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvane {

std::int64_t continue_surface(Grid<float> surface, Grid<const unsigned char> reach)
{
    const int lines = surface.lines, columns = surface.columns;
    // 1: in the layer being found or filled already; only NaN pixels are ever queued.
    Raster<unsigned char> queued(lines, columns, 0);
    std::vector<LineColumn> layer, next;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j)
            if (!std::isnan(surface(i, j)))
                layer.push_back({i, j});
    std::vector<float> means;
    std::int64_t layers = 0;
    for (;; ++layers) {
        next.clear();
        for (const LineColumn p : layer)
            for (const Neighbour& n : neighbours) {
                const int i = p.line + n.line_offset, j = p.column + n.column_offset;
                if (surface.contains(i, j) && reach(i, j) != 0 && queued(i, j) == 0 && std::isnan(surface(i, j))) {
                    queued(i, j) = 1;
                    next.push_back({i, j});
                }
            }
        if (next.empty())
            return layers;
        means.clear();
        for (const LineColumn p : next) {
            double sum = 0.0;
            int count = 0;
            for (const Neighbour& n : neighbours) {
                const int i = p.line + n.line_offset, j = p.column + n.column_offset;
                if (surface.contains(i, j) && !std::isnan(surface(i, j))) {
                    sum += surface(i, j);
                    ++count;
                }
            }
            means.push_back(static_cast<float>(sum / count));
        }
        for (std::size_t k = 0; k < next.size(); ++k)
            surface(next[k].line, next[k].column) = means[k];
        layer.swap(next);
    }
}

void spread_inverse_distance(Grid<float> surface, Grid<const unsigned char> reach, std::span<const LineColumn> points,
                             std::span<const double> levels, int k)
{
    const int lines = surface.lines, columns = surface.columns;
    // Buckets about four points wide on average.
    const double density = static_cast<double>(points.size()) / (static_cast<double>(lines) * columns);
    const int side = std::max(1, static_cast<int>(std::sqrt(4.0 / std::max(density, 1e-12))));
    const int bucket_lines = (lines + side - 1) / side, bucket_columns = (columns + side - 1) / side;
    std::vector<std::vector<std::size_t>> buckets(static_cast<std::size_t>(bucket_lines) *
                                                  static_cast<std::size_t>(bucket_columns));
    const auto bucket = [&](int bi, int bj) -> std::vector<std::size_t>& {
        return buckets[static_cast<std::size_t>(bi) * static_cast<std::size_t>(bucket_columns) + static_cast<std::size_t>(bj)];
    };
    for (std::size_t p = 0; p < points.size(); ++p)
        bucket(points[p].line / side, points[p].column / side).push_back(p);
    const std::size_t wanted = std::min(points.size(), static_cast<std::size_t>(k));

    struct Near {
        double squared;
        std::size_t point;
        bool operator<(const Near& o) const { return squared < o.squared || (squared == o.squared && point < o.point); }
    };
    std::vector<Near> nearest;  // the wanted nearest so far, a max-heap
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            if (reach(i, j) == 0)
                continue;
            nearest.clear();
            const int bi = i / side, bj = j / side;
            for (int ring = 0;; ++ring) {
                // The points of this ring and beyond lie more than (ring - 1) * side pixels away.
                const double beyond = static_cast<double>(std::max(0, ring - 1)) * side;
                if (nearest.size() == wanted && nearest.front().squared <= beyond * beyond)
                    break;
                for (int a = bi - ring; a <= bi + ring; ++a)
                    for (int b = bj - ring; b <= bj + ring; ++b) {
                        if (std::max(std::abs(a - bi), std::abs(b - bj)) != ring || a < 0 || b < 0 ||
                            a >= bucket_lines || b >= bucket_columns)
                            continue;
                        for (const std::size_t p : bucket(a, b)) {
                            const double di = points[p].line - i, dj = points[p].column - j;
                            const Near candidate{di * di + dj * dj, p};
                            if (nearest.size() < wanted) {
                                nearest.push_back(candidate);
                                std::push_heap(nearest.begin(), nearest.end());
                            } else if (candidate < nearest.front()) {
                                std::pop_heap(nearest.begin(), nearest.end());
                                nearest.back() = candidate;
                                std::push_heap(nearest.begin(), nearest.end());
                            }
                        }
                    }
                if (bi - ring <= 0 && bj - ring <= 0 && bi + ring >= bucket_lines - 1 && bj + ring >= bucket_columns - 1)
                    break;
            }
            double weighted = 0.0, weights = 0.0;
            const Near* on_point = nullptr;
            for (const Near& n : nearest) {
                if (n.squared == 0.0 && (on_point == nullptr || n.point < on_point->point))
                    on_point = &n;
                weighted += levels[n.point] / n.squared;
                weights += 1.0 / n.squared;
            }
            surface(i, j) = static_cast<float>(on_point != nullptr ? levels[on_point->point] : weighted / weights);
        }
}

}  // namespace talvane
