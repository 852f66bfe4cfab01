// The fill keeps the next layer as a list, each of its pixels summing the values of the layer
// before it as they reach it. The spread looks for the nearest
// points ring by ring over a coarse grid of buckets.
#include "water_surface.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvane {

namespace {

// What the fill knows of each pixel: whether it may take a value, and whether it holds one. A
// pixel the layer under way reaches counts the neighbours it has summed so far: waiting + count.
enum PixelState : unsigned char { closed = 0, open = 1, waiting = 2, taken = 255 };

}  // namespace

std::int64_t continue_surface(Grid<float> surface, Grid<unsigned char> reach)
{
    const int lines = surface.lines, columns = surface.columns;
    const auto width = static_cast<std::ptrdiff_t>(columns);
    float* const value = lines > 0 ? surface.rows[0] : nullptr;
    unsigned char* const state = lines > 0 ? reach.rows[0] : nullptr;
    const std::size_t pixels = static_cast<std::size_t>(lines) * static_cast<std::size_t>(columns);
    std::vector<std::size_t> layer, next;
    for (std::size_t p = 0; p < pixels; ++p) {
        if (!std::isnan(value[p])) {
            state[p] = taken;
            layer.push_back(p);
        } else {
            state[p] = state[p] != 0 ? open : closed;
        }
    }
    std::int64_t layers = 0;
    for (;; ++layers) {
        // Each pixel of the layer adds its value to the open neighbours it reaches, which hold the
        // running sum until the whole layer is done: none reads a value of its own layer.
        next.clear();
        for (const std::size_t p : layer) {
            const float v = value[p];
            const auto i = static_cast<std::ptrdiff_t>(p) / width, j = static_cast<std::ptrdiff_t>(p) % width;
            for (const Neighbour& n : neighbours) {
                const std::ptrdiff_t a = i + n.line_offset, b = j + n.column_offset;
                if (a < 0 || a >= lines || b < 0 || b >= width)
                    continue;
                const auto q = static_cast<std::size_t>(a * width + b);
                if (state[q] == open) {
                    state[q] = waiting + 1;
                    value[q] = v;
                    next.push_back(q);
                } else if (state[q] > waiting && state[q] != taken) {
                    ++state[q];
                    value[q] += v;
                }
            }
        }
        if (next.empty())
            return layers;
        for (const std::size_t q : next) {
            value[q] /= static_cast<float>(state[q] - waiting);
            state[q] = taken;
        }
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
