// Least-cost paths by Dijkstra's algorithm over the river's pixels, from the end (or a
// tributary's point) to the start (or the network), then read back and thinned.
#include "derived_centerline.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <queue>
#include <utility>

namespace talvane {

namespace {

// Draws a centerline through a river mask by running one cheapest-path search several times: from
// the start to the end, then from a tributary's point to whatever has been drawn so far. The
// search object reuses its cost and step tables, resetting them as a run begins. A path found for
// the centerline is thinned; a tributary's is also cut where it first touches the network, then
// marked in the raster that is the target for the next one. Order therefore matters: a tributary
// can join an earlier one, not a later one.
constexpr unsigned char no_step = 255;
// A little length on every step, so that a path far from any bank is the shortest one too.
constexpr double length_cost = 1e-6;

double pixel_cost(float bank_distance)
{
    const double d = bank_distance;
    return std::isinf(d) ? 0.0 : 1.0 / (d * d);
}

class PathSearch {
public:
    PathSearch(Grid<const unsigned char> river, Grid<const float> bank_distance)
        : river_(river), bank_distance_(bank_distance),
          size_(static_cast<std::size_t>(river.lines) * static_cast<std::size_t>(river.columns))
    {
    }

    // The cheapest path from source to the first pixel for which arrived is true, that pixel
    // included, or nothing when no such pixel is linked to source.
    double last_cost() const { return last_cost_; }

    // The target is a test rather than a pixel, so the same search finds one given pixel or the
    // cheapest to reach of many. The source is tested too: if it passes, the path is that one
    // pixel at cost 0.
    std::vector<LineColumn> cheapest(LineColumn source, const std::function<bool(LineColumn)>& arrived)
    {
        cost_.assign(size_, std::numeric_limits<double>::infinity());
        came_by_.assign(size_, no_step);
        using Entry = std::pair<double, std::size_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        cost_[index(source)] = 0.0;
        queue.push({0.0, index(source)});
        while (!queue.empty()) {
            const auto [cost, at] = queue.top();
            queue.pop();
            // A pixel is pushed again when a cheaper way to it turns up, and its dearer entries
            // stay in the queue; they are skipped here as they surface.
            if (cost > cost_[at])
                continue;
            const LineColumn here = position(at);
            // Tested on leaving the queue, not on being reached: steps never cost less than 0, so
            // the cost is final here, whereas a pixel just reached may still get a cheaper way.
            if (arrived(here)) {
                last_cost_ = cost;
                return path_to(here);
            }
            const double here_cost = pixel_cost(bank_distance_(here.line, here.column));
            for (std::size_t n = 0; n < neighbours.size(); ++n) {
                const LineColumn next{here.line + neighbours[n].line_offset, here.column + neighbours[n].column_offset};
                if (!river_.contains(next.line, next.column) || river_(next.line, next.column) == 0)
                    continue;
                const bool diagonal = neighbours[n].line_offset != 0 && neighbours[n].column_offset != 0;
                const double length = diagonal ? std::numbers::sqrt2 : 1.0;
                // Taking the mean of both pixels makes a step cost the same either way. A straight
                // step between distances 1 and 2 costs 0.5 x (1 + 0.25) + 0.000001 = 0.625001, a
                // diagonal one sqrt(2) times that.
                const double step =
                    length * (0.5 * (here_cost + pixel_cost(bank_distance_(next.line, next.column))) + length_cost);
                const std::size_t to = index(next);
                // Steps cost more than 0, so the source is never improved on and keeps no_step,
                // the mark on which path_to stops.
                if (cost + step < cost_[to]) {
                    cost_[to] = cost + step;
                    came_by_[to] = static_cast<unsigned char>(n);
                    queue.push({cost_[to], to});
                }
            }
        }
        return {};
    }

private:
    std::size_t index(LineColumn p) const
    {
        return static_cast<std::size_t>(p.line) * static_cast<std::size_t>(river_.columns) +
               static_cast<std::size_t>(p.column);
    }
    LineColumn position(std::size_t at) const
    {
        const auto columns = static_cast<std::size_t>(river_.columns);
        return {static_cast<int>(at / columns), static_cast<int>(at % columns)};
    }
    // From the source to here.
    std::vector<LineColumn> path_to(LineColumn here) const
    {
        std::vector<LineColumn> path{here};
        for (unsigned char n = came_by_[index(here)]; n != no_step; n = came_by_[index(here)]) {
            // The stored number is the offset by which the pixel was entered, so subtracting it
            // leads to the pixel before.
            here = {here.line - neighbours[n].line_offset, here.column - neighbours[n].column_offset};
            path.push_back(here);
        }
        return {path.rbegin(), path.rend()};
    }

    Grid<const unsigned char> river_;
    Grid<const float> bank_distance_;
    std::size_t size_;
    std::vector<double> cost_;
    std::vector<unsigned char> came_by_;
    double last_cost_ = 0.0;
};

bool touching(LineColumn a, LineColumn b)
{
    return std::abs(a.line - b.line) <= 1 && std::abs(a.column - b.column) <= 1;
}

// Drops the pixels a path can skip: after each pixel kept, the farthest of the next few that
// touches it comes next.
std::vector<LineColumn> thinned(const std::vector<LineColumn>& path)
{
    constexpr std::size_t look_ahead = 4;
    std::vector<LineColumn> kept;
    for (std::size_t k = 0; k < path.size();) {
        kept.push_back(path[k]);
        std::size_t next = k + 1;
        // Looks at path[k + 2] to path[k + 4], a later hit replacing an earlier one. In (0,0),
        // (0,1), (1,1) the third touches the first, so (0,1) is dropped. The path's last pixel is
        // kept, since next cannot pass it before it has been pushed.
        for (std::size_t ahead = k + 2; ahead < std::min(path.size(), k + 1 + look_ahead); ++ahead)
            if (touching(path[k], path[ahead]))
                next = ahead;
        k = next;
    }
    return kept;
}

}  // namespace

std::optional<CheapestPath> cheapest_path(Grid<const unsigned char> river, Grid<const float> bank_distance,
                                         LineColumn from, LineColumn to)
{
    PathSearch search(river, bank_distance);
    std::vector<LineColumn> pixels = search.cheapest(from, [&](LineColumn p) { return p == to; });
    if (pixels.empty())
        return std::nullopt;
    // The cost is read only after a path was found, because a failed search leaves last_cost_ as
    // it was.
    return CheapestPath{std::move(pixels), search.last_cost()};
}

std::variant<DerivedCenterline, PointNotLinked> derive_centerline(Grid<const unsigned char> river,
                                                                  Grid<const float> bank_distance, LineColumn start,
                                                                  LineColumn end,
                                                                  std::span<const LineColumn> tributaries)
{
    PathSearch search(river, bank_distance);
    DerivedCenterline derived;
    derived.route = search.cheapest(start, [&](LineColumn p) { return p == end; });
    if (derived.route.empty())
        return PointNotLinked{1};
    derived.route = thinned(derived.route);

    // No tributary is stored yet, so the raster starts with the thinned route alone.
    Raster<unsigned char> network = centerline_raster(derived, river.lines, river.columns);
    for (std::size_t t = 0; t < tributaries.size(); ++t) {
        std::vector<LineColumn> path =
            search.cheapest(tributaries[t], [&](LineColumn p) { return network(p.line, p.column) != 0; });
        if (path.empty())
            return PointNotLinked{2 + static_cast<int>(t)};
        path.pop_back();  // the network's own pixel
        path = thinned(path);
        // The last pixels may all touch the network: the first that does ends the tributary.
        std::size_t last = path.size();
        for (std::size_t k = 0; k < path.size() && last == path.size(); ++k)
            for (const Neighbour& n : neighbours) {
                const LineColumn beside{path[k].line + n.line_offset, path[k].column + n.column_offset};
                if (network.view().contains(beside.line, beside.column) && network(beside.line, beside.column) != 0) {
                    last = k;
                    break;
                }
            }
        // With the first contact at pixel 3, four pixels remain. The min serves the empty path
        // left when a tributary's point is already on the network: last + 1 is then 1, and resize
        // would add a pixel.
        path.resize(std::min(path.size(), last + 1));
        for (const LineColumn& p : path)
            network(p.line, p.column) = 1;
        // An empty path is stored too, so that tributaries[t] keeps its index in the result.
        derived.tributaries.push_back(std::move(path));
    }
    return derived;
}

Raster<unsigned char> centerline_raster(const DerivedCenterline& centerline, int lines, int columns)
{
    Raster<unsigned char> raster(lines, columns, 0);
    for (const LineColumn& p : centerline.route)
        raster(p.line, p.column) = 1;
    for (const auto& tributary : centerline.tributaries)
        for (const LineColumn& p : tributary)
            raster(p.line, p.column) = 1;
    return raster;
}

}  // namespace talvane
