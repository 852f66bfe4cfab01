// Paring for the walk, and the values spread back: a pixel beside the threads takes its thread
// pixel's values, blended where a second thread lies nearly as near.
#include "thread_walk.h"

#include <array>
#include <functional>
#include <queue>
#include <set>
#include <tuple>

#include "shortest_paths.h"
#include "thick_lines.h"

namespace talvane::network {

namespace {

// The route over the whole centerline, its staircase corners taken in; nothing where it does not
// reach the end, which the walk then reports.
std::vector<int> route_over_everything(const NetworkWalkInput& input, const CenterlineIndex& index)
{
    const auto start = index.find(input.start.at);
    const auto end = index.find(input.end.at);
    if (!start || !end)
        return {};
    const int start_source[] = {*start};
    GapJoins gaps(index, input.max_gap);
    ShortestPaths from_start = shortest_paths(index, build_steps(index), gaps, start_source, input.check_stop);
    if (from_start.distance[at(*end)] == not_reached)
        return {};
    std::vector<int> route = route_of(from_start, *start, *end);
    std::vector<bool> on_route(at(index.size()), false);
    for (const int r : route)
        on_route[at(r)] = true;
    take_in_route_corners(index, route, from_start.distance, on_route);
    return route;
}

// The thread pixel fewest 8-neighbour steps from a pixel that no gauge holds yet, or none.
int nearest_free_thread_pixel(const CenterlineIndex& index, const std::vector<int>& nearest, int from,
                              const std::set<LineColumn>& taken)
{
    std::vector<int> seen{from};
    std::set<int> known{from};
    for (std::size_t k = 0; k < seen.size(); ++k) {
        const int p = seen[k];
        if (nearest[at(p)] == on_thread && !taken.contains(index[p]))
            return p;
        index.visit_neighbours(p, [&](int q) {
            if (known.insert(q).second)
                seen.push_back(q);
        });
    }
    return none;
}

// Each gauge on a pixel pared away moved onto a thread pixel.
void move_gauges_onto_threads(const NetworkWalkInput& input, const CenterlineIndex& index, ParedCenterline& pared)
{
    std::set<LineColumn> taken;
    for (const Gauge& g : numbered_gauges(input))
        taken.insert(g.at);
    for (const Gauge& g : input.gauges) {
        const auto p = index.find(g.at);
        if (!p || pared.nearest[at(*p)] == on_thread) {
            pared.gauges.push_back(g);
            continue;
        }
        int thread = pared.nearest[at(*p)];
        if (taken.contains(index[thread]))
            thread = nearest_free_thread_pixel(index, pared.nearest, *p, taken);
        if (thread == none)
            thread = pared.nearest[at(*p)];  // every thread pixel it reaches holds a gauge: they coincide
        pared.nearest[at(*p)] = thread;
        taken.insert(index[thread]);
        pared.gauges.push_back({index[thread], g.altitude_m});
    }
}

// A pixel beside the threads that lies nearly as near a second thread (another branch, or the
// route) as its own takes a mean of the two thread pixels' values, each weighted by the other's
// distance, so that two neighbours on either side of where the threads' reaches meet do not step.
// values: every pixel's as its nearest thread pixel has them; branch and position stay. fixed:
// the gauges' pixels, which keep their values.
void blend_between_threads(const CenterlineIndex& index, const std::vector<int>& nearest,
                           const std::vector<bool>& fixed, std::vector<NetworkPixel>& values)
{
    constexpr double reach = 3.0;  // pixel sizes beyond the nearest that a second thread may lie
    struct Label {
        double distance = not_reached;
        int source = none;
    };
    const int n = index.size();
    std::vector<std::array<Label, 2>> labels(at(n));
    using Entry = std::tuple<double, int, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    const auto offer = [&](int q, double d, int source) {
        auto& [first, second] = labels[at(q)];
        const int branch = values[at(source)].branch;
        if (first.source != none && values[at(first.source)].branch == branch) {
            if (d >= first.distance)
                return;
            first = {d, source};
        } else if (second.source != none && values[at(second.source)].branch == branch) {
            if (d >= second.distance)
                return;
            second = {d, source};
        } else if (d < second.distance) {
            second = {d, source};
        } else {
            return;
        }
        if (second.distance < first.distance)
            std::swap(first, second);
        queue.push({d, q, source});
    };
    for (int q = 0; q < n; ++q)
        if (nearest[at(q)] != on_thread && values[at(q)].altitude_cm)
            index.visit_neighbours(q, [&](int t) {
                if (nearest[at(t)] == on_thread && values[at(t)].altitude_cm)
                    offer(q, straight_distance(index[q], index[t]), t);
            });
    while (!queue.empty()) {
        // Named, not bound: a lambda below takes them, which older compilers refuse for bindings.
        const double d = std::get<0>(queue.top());
        const int p = std::get<1>(queue.top());
        const int source = std::get<2>(queue.top());
        queue.pop();
        const auto& [first, second] = labels[at(p)];
        if (!((first.source == source && first.distance == d) || (second.source == source && second.distance == d)))
            continue;
        index.visit_neighbours(p, [&](int q) {
            if (q != p && nearest[at(q)] != on_thread && values[at(q)].altitude_cm)
                offer(q, d + straight_distance(index[p], index[q]), source);
        });
    }
    std::vector<NetworkPixel> blended = values;
    for (int q = 0; q < n; ++q) {
        const auto& [first, second] = labels[at(q)];
        if (fixed[at(q)] || nearest[at(q)] == on_thread || second.source == none || second.distance > first.distance + reach)
            continue;
        const NetworkPixel& a = values[at(first.source)];
        const NetworkPixel& b = values[at(second.source)];
        const double weight = second.distance / (first.distance + second.distance);
        blended[at(q)].altitude_cm = static_cast<int>(std::lround(*a.altitude_cm * weight + *b.altitude_cm * (1.0 - weight)));
        blended[at(q)].distance = a.distance * weight + b.distance * (1.0 - weight);
    }
    values = std::move(blended);
}

}  // namespace

std::optional<ParedCenterline> pare(const NetworkWalkInput& input)
{
    if (!has_thick_stretches(input.centerline))
        return std::nullopt;
    const CenterlineIndex index(input.centerline);
    // The rest of a thick stretch beside the route is pared down to it.
    std::vector<int> kept = route_over_everything(input, index);
    for (const Gauge& end : {input.start, input.end})
        if (const auto p = index.find(end.at))
            kept.push_back(*p);
    ParedCenterline pared{pare_thick_stretches(input.centerline, kept), {}, {}, {}};
    if (std::all_of(pared.nearest.begin(), pared.nearest.end(), [](int p) { return p == on_thread; }))
        return std::nullopt;
    move_gauges_onto_threads(input, index, pared);
    const int n = index.size();
    pared.thread_of.resize(at(n));
    for (int p = 0; p < n; ++p)
        if (pared.nearest[at(p)] == on_thread) {
            pared.thread_of[at(p)] = static_cast<int>(pared.thread.size());
            pared.thread.push_back(input.centerline[at(p)]);
        }
    for (int p = 0; p < n; ++p)
        if (pared.nearest[at(p)] != on_thread)
            pared.thread_of[at(p)] = pared.thread_of[at(pared.nearest[at(p)])];
    return pared;
}

NetworkWalk spread_beside_threads(const NetworkWalkInput& input, const ParedCenterline& pared, const NetworkWalk& along)
{
    const int n = static_cast<int>(input.centerline.size());
    const CenterlineIndex index(input.centerline);
    NetworkWalk walk;
    walk.facts = along.facts;
    for (int p = 0; p < n; ++p) {
        const NetworkPixel& valued = along.pixels[at(pared.thread_of[at(p)])];
        walk.pixels.push_back(valued);
        walk.pixels.back().gauge = false;
        if (pared.nearest[at(p)] != on_thread && valued.altitude_cm)
            ++walk.facts.beside_threads;
    }
    std::vector<bool> gauge_pixel(at(n), false);
    for (const Gauge& g : numbered_gauges(input))
        gauge_pixel[at(*index.find(g.at))] = true;
    blend_between_threads(index, pared.nearest, gauge_pixel, walk.pixels);

    const auto thread_if_beside = [&](int p) { return pared.nearest[at(p)] != on_thread ? pared.thread_of[at(p)] : none; };
    const Adjacency beside = grouped(static_cast<int>(pared.thread.size()), n, thread_if_beside, [](int p) { return p; });
    std::vector<int> original;
    for (int p = 0; p < n; ++p)
        if (pared.nearest[at(p)] == on_thread)
            original.push_back(p);
    for (const int t : along.profile) {
        walk.profile.push_back(original[at(t)]);
        for (const int b : beside.of(t))
            walk.profile.push_back(b);
    }
    return walk;
}

}  // namespace talvane::network
