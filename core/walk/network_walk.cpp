// The centerline network: a shortest-path tree from the start over 8-neighbour steps and bridged
// gaps, its staircase corners taken into the line, its arms and loops found, and the altitudes
// laid on it; thick stretches walked along their threads.
#include "network_walk.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "altitude_steps.h"
#include "arms_and_loops.h"
#include "centerline_index.h"
#include "gap_joins.h"
#include "shortest_paths.h"
#include "thick_lines.h"
#include "thread_walk.h"
#include "valuation.h"

namespace talvane {

namespace {

using namespace network;

// The reached pixel nearest a point in a straight line, and how far it is.
std::optional<std::pair<int, double>> nearest_reached(const CenterlineIndex& index, const ShortestPaths& paths,
                                                      LineColumn point)
{
    std::optional<std::pair<int, double>> best;
    for (int p = 0; p < index.size(); ++p) {
        if (paths.distance[at(p)] == not_reached)
            continue;
        const double d = straight_distance(index[p], point);
        if (!best || d < best->second)
            best = {p, d};
    }
    return best;
}

GaugeOffNetwork off_network(const CenterlineIndex& index, const ShortestPaths& paths, int gauge, LineColumn point)
{
    GaugeOffNetwork off{gauge, index.find(point).has_value(), std::nullopt, 0.0};
    if (const auto near = nearest_reached(index, paths, point)) {
        off.nearest = index[near->first];
        off.distance = near->second;
    }
    return off;
}

EndUnreachable end_unreachable(const CenterlineIndex& index, const ShortestPaths& paths, LineColumn end)
{
    // The start is always reached, so there is a nearest reached pixel.
    const auto [near, distance] = *nearest_reached(index, paths, end);
    double gap = not_reached;
    for (int p = 0; p < index.size(); ++p)
        if (paths.distance[at(p)] == not_reached)
            gap = std::min(gap, straight_distance(index[p], index[near]));
    return {index[near], distance, gap};
}

// Every gauge's altitude fits the results, and no two gauges lie on one pixel.
std::optional<NetworkWalkError> check_gauges(const std::vector<Gauge>& gauges)
{
    const int gauge_count = static_cast<int>(gauges.size());
    for (int g = 0; g < gauge_count; ++g)
        if (!centimetres_fit(gauges[at(g)].altitude_m) || !level_centimetres_fit(gauges[at(g)].altitude_m))
            return GaugeAltitudeOutOfRange{g};
    std::vector<std::pair<LineColumn, int>> places;
    for (int g = 0; g < gauge_count; ++g)
        places.push_back({gauges[at(g)].at, g});
    std::sort(places.begin(), places.end());
    for (std::size_t k = 1; k < places.size(); ++k)
        if (places[k].first == places[k - 1].first)
            return GaugesCoincide{places[k - 1].second, places[k].second};
    return std::nullopt;
}

// Each pixel's gauge or none, once every gauge is found on the network from the start.
std::variant<std::vector<int>, NetworkWalkError> gauges_on_network(const CenterlineIndex& index,
                                                                   const ShortestPaths& from_start,
                                                                   const std::vector<Gauge>& gauges)
{
    std::vector<int> gauge_at(at(index.size()), none);
    for (int g = 0; g < static_cast<int>(gauges.size()); ++g) {
        const auto p = index.find(gauges[at(g)].at);
        if (g == 1 && p && from_start.distance[at(*p)] == not_reached)
            return end_unreachable(index, from_start, gauges[1].at);
        if (!p || from_start.distance[at(*p)] == not_reached)
            return off_network(index, from_start, g, gauges[at(g)].at);
        gauge_at[at(*p)] = g;
    }
    return gauge_at;
}

// The network as the walk lays it out: the route, the branches hanging from it, their arms.
struct Layout {
    std::vector<int> route;
    std::vector<bool> on_route;
    int staircase_pixels = 0;
    // Distances along the channel, and the tree's parents.
    ShortestPaths paths;
    // Distances from the route along the branches, their corners taken in, in pixel sizes: the
    // arms and loops are found by them.
    std::vector<double> along_branch;
    // The same on the ground, where distances are measured there; empty: along_branch.
    std::vector<double> ground_along;
    const std::vector<double>& along_measured() const { return ground_along.empty() ? along_branch : ground_along; }
    // Distances along the channel before arms make theirs run from one end's to the other's.
    std::vector<double> branch_distance;
    std::vector<int> junction;  // for a branch pixel, the route pixel it hangs from
    Tree tree;
};

// The route from the start to the end, and every branch met from where it comes nearest it along
// the channel.
Layout lay_out(const CenterlineIndex& index, const Adjacency& steps, GapJoins& gaps, ShortestPaths from_start,
               int start, int end, const std::function<void()>& check_stop,
               const std::function<void(double)>& progress)
{
    const int n = index.size();
    Layout layout;
    layout.route = route_of(from_start, start, end);
    layout.on_route.assign(at(n), false);
    for (const int r : layout.route)
        layout.on_route[at(r)] = true;
    layout.staircase_pixels = take_in_route_corners(index, layout.route, from_start.distance, layout.on_route);
    ShortestPaths branches = shortest_paths(index, steps, gaps, layout.route, check_stop, progress);
    layout.staircase_pixels += take_in_branch_corners(index, branches, layout.on_route);
    layout.paths = {std::vector<double>(at(n), not_reached), std::move(branches.parent)};
    for (std::size_t k = 0; k < layout.route.size(); ++k) {
        layout.paths.parent[at(layout.route[k])] = k == 0 ? none : layout.route[k - 1];
        layout.paths.distance[at(layout.route[k])] = from_start.distance[at(layout.route[k])];
    }
    layout.tree = build_tree(layout.paths, start);
    layout.junction.assign(at(n), none);
    for (const int p : layout.tree.order) {
        if (layout.on_route[at(p)])
            continue;
        const int parent = layout.paths.parent[at(p)];
        layout.junction[at(p)] = layout.on_route[at(parent)] ? parent : layout.junction[at(parent)];
        layout.paths.distance[at(p)] = layout.paths.distance[at(layout.junction[at(p)])] + branches.distance[at(p)];
    }
    layout.along_branch = std::move(branches.distance);
    layout.branch_distance = layout.paths.distance;
    return layout;
}

// Distances as the tree laid them, each step's share of them taken at its length on the ground:
// a step of 1 or sqrt(2) pixel sizes, or a gap, becomes its ground length.
std::vector<double> on_ground(const CenterlineIndex& index, const GroundSteps& ground, const Layout& layout,
                              const std::vector<double>& distance)
{
    std::vector<double> measured = distance;
    for (const int p : layout.tree.order) {
        const int parent = layout.paths.parent[at(p)];
        if (parent == none)
            continue;
        const double ratio = ground.between(index[parent], index[p]) / straight_distance(index[parent], index[p]);
        measured[at(p)] = measured[at(parent)] + (distance[at(p)] - distance[at(parent)]) * ratio;
    }
    return measured;
}

void measure_on_ground(const CenterlineIndex& index, const GroundSteps& ground, Layout& layout)
{
    layout.ground_along = on_ground(index, ground, layout, layout.along_branch);
    layout.paths.distance = on_ground(index, ground, layout, layout.paths.distance);
    layout.branch_distance = layout.paths.distance;
}

// A side channel's distance maps onto the main channel's between the two places it joins.
void map_along(const ArmPath& arm, std::vector<double>& distance)
{
    const double first = distance[at(arm.pixels.front())];
    const double last = distance[at(arm.pixels.back())];
    for (std::size_t k = 1; k + 1 < arm.pixels.size(); ++k)
        distance[at(arm.pixels[k])] = first + (last - first) * (arm.along[k] / arm.along.back());
}

// What hangs from pixel from, below its child first, counts along the branch from there.
void count_from(const Layout& layout, int from, int first, std::vector<double>& distance)
{
    std::vector<int> below{first};
    while (!below.empty()) {
        const int p = below.back();
        below.pop_back();
        const std::vector<double>& along = layout.along_measured();
        distance[at(p)] = distance[at(from)] + (along[at(p)] - along[at(from)]);
        for (const int c : layout.tree.children.of(p))
            below.push_back(c);
    }
}

// The arms' distances run from one end's to the other's, and what hangs from an arm counts along
// the branch from where it leaves the arm. joined: the route's pixels and the arms'.
void lay_arms(Layout& layout, const std::vector<ArmPath>& arms, const std::vector<bool>& joined)
{
    for (const ArmPath& arm : arms)
        map_along(arm, layout.paths.distance);
    if (arms.empty())
        return;
    std::vector<int> anchor(joined.size(), none);
    for (const int p : layout.tree.order) {
        if (joined[at(p)]) {
            anchor[at(p)] = p;
            continue;
        }
        const int from = anchor[at(layout.paths.parent[at(p)])];
        anchor[at(p)] = from;
        const std::vector<double>& along = layout.along_measured();
        layout.paths.distance[at(p)] = layout.paths.distance[at(from)] + (along[at(p)] - along[at(from)]);
    }
}

// An island in a branch: the side of its loop held level runs from the fork to the other side,
// and what hangs from it counts along the branch from where it leaves it.
void lay_loop(Layout& layout, const ArmPath& loop)
{
    map_along(loop, layout.paths.distance);
    for (std::size_t k = 1; k + 1 < loop.pixels.size(); ++k)
        for (const int c : layout.tree.children.of(loop.pixels[k]))
            if (c != loop.pixels[k + 1])
                count_from(layout, loop.pixels[k], c, layout.paths.distance);
}

// Branches: one for every child off the route, numbered along the route, each in the profile
// after the route, its pixels nearest the junction first.
void number_branches(const CenterlineIndex& index, const Layout& layout, NetworkWalk& walk)
{
    const std::vector<double>& distance = layout.paths.distance;
    for (std::size_t k = 0; k < layout.route.size(); ++k) {
        walk.pixels[at(layout.route[k])].branch = route_branch;
        walk.pixels[at(layout.route[k])].position = static_cast<int>(k);
    }
    walk.profile = layout.route;
    for (const int r : layout.route) {
        const std::size_t before = walk.facts.branches.size();
        for (const int c : layout.tree.children.of(r)) {
            if (layout.on_route[at(c)])
                continue;
            Branch branch{static_cast<int>(walk.facts.branches.size()) + 1, index[r], distance[at(r)], 0, 0.0};
            const std::size_t first = walk.profile.size();
            walk.profile.push_back(c);
            for (std::size_t k = first; k < walk.profile.size(); ++k) {
                const int p = walk.profile[k];
                const int parent = layout.paths.parent[at(p)];
                walk.pixels[at(p)].branch = branch.id;
                walk.pixels[at(p)].position = layout.on_route[at(parent)] ? 1 : walk.pixels[at(parent)].position + 1;
                branch.length = std::max(branch.length, layout.branch_distance[at(p)] - branch.junction_distance);
                for (const int q : layout.tree.children.of(p))
                    walk.profile.push_back(q);
            }
            branch.pixels = static_cast<int>(walk.profile.size() - first);
            walk.facts.branch_pixels += branch.pixels;
            std::stable_sort(walk.profile.begin() + static_cast<std::ptrdiff_t>(first), walk.profile.end(),
                             [&](int a, int b) { return distance[at(a)] < distance[at(b)]; });
            walk.facts.branches.push_back(branch);
        }
        walk.facts.junctions += walk.facts.branches.size() > before ? 1 : 0;
    }
}

void count_unreached(NetworkFacts& facts, LineColumn a)
{
    ++facts.unreached_pixels;
    if (!facts.unreached_box)
        facts.unreached_box = Box{a, a};
    Box& box = *facts.unreached_box;
    box.first = {std::min(box.first.line, a.line), std::min(box.first.column, a.column)};
    box.last = {std::max(box.last.line, a.line), std::max(box.last.column, a.column)};
}

// Every pixel's altitude, distance and gauge, and the gaps its tree bridges, nearest the start first;
// a gauge's pixel holds its level exactly.
void value_pixels(const NetworkWalkInput& input, const CenterlineIndex& index, const Layout& layout,
                  const std::vector<int>& gauge_at, const std::vector<double>& gauge_altitude,
                  const Valuation& valuation, NetworkWalk& walk)
{
    const std::vector<double>& distance = layout.paths.distance;
    std::vector<std::pair<double, GapBridged>> gaps;  // each with its near side's distance
    for (int p = 0; p < index.size(); ++p) {
        NetworkPixel& pixel = walk.pixels[at(p)];
        pixel.distance = distance[at(p)];
        pixel.gauge = gauge_at[at(p)] != none;
        if (pixel.distance == not_reached) {
            count_unreached(walk.facts, index[p]);
            continue;
        }
        if (gauge_at[at(p)] != none)
            pixel.altitude_cm = level_centimetres(gauge_altitude[at(gauge_at[at(p)])]);
        else if (input.interpolation == Interpolation::steps)
            pixel.altitude_cm = centimetres(valuation.altitude_m(p));
        else
            pixel.altitude_cm = static_cast<int>(std::lround(valuation.altitude_m(p) * 100.0));
        const int parent = layout.paths.parent[at(p)];
        if (parent != none && !eight_neighbours(index[parent], index[p]))
            gaps.push_back({distance[at(parent)], {index[parent], index[p], straight_distance(index[parent], index[p])}});
    }
    std::stable_sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& gap : gaps)
        walk.facts.gaps.push_back(gap.second);
}

// From end to end over its pixels, in pixel sizes or on the ground.
double arm_length(const CenterlineIndex& index, const GroundSteps* ground, const ArmPath& arm)
{
    if (ground == nullptr)
        return arm.along.back();
    double length = 0.0;
    for (std::size_t k = 1; k < arm.pixels.size(); ++k)
        length += ground->between(index[arm.pixels[k - 1]], index[arm.pixels[k]]);
    return length;
}

// The arms and loops as a report tells them, each from its end nearer the start.
void report_arms(const CenterlineIndex& index, const GroundSteps* ground, const std::vector<double>& distance,
                 const std::vector<ArmPath>& arms, NetworkFacts& facts)
{
    for (const ArmPath& arm : arms) {
        const int first = arm.pixels.front();
        const int last = arm.pixels.back();
        const bool forward = distance[at(first)] <= distance[at(last)];
        const int nearer = forward ? first : last;
        const int farther = forward ? last : first;
        facts.arms.push_back({index[nearer], distance[at(nearer)], index[farther], distance[at(farther)],
                              static_cast<int>(arm.pixels.size()) - 2, arm_length(index, ground, arm),
                              {index[arm.meets_from], index[arm.meets_to], arm.meets_width}});
    }
}

// Where the walk met each gauge: its branch, position and distance.
void report_gauges(const std::vector<Gauge>& gauges, const CenterlineIndex& index, NetworkWalk& walk)
{
    for (int g = 0; g < static_cast<int>(gauges.size()); ++g) {
        const int p = *index.find(gauges[at(g)].at);
        const NetworkPixel& pixel = walk.pixels[at(p)];
        walk.facts.gauges.push_back(
            {g, gauges[at(g)].at, pixel.branch, pixel.position, pixel.distance, gauges[at(g)].altitude_m});
    }
}

// The walk over centerline pixels one thread wide, as it is once thick stretches are pared.
std::variant<NetworkWalk, NetworkWalkError> walk_threads(const NetworkWalkInput& input)
{
    const std::vector<Gauge> gauges = numbered_gauges(input);
    if (auto wrong = check_gauges(gauges))
        return *wrong;
    std::vector<double> gauge_altitude;
    for (const Gauge& g : gauges)
        gauge_altitude.push_back(g.altitude_m);

    const CenterlineIndex index(input.centerline);
    const int n = index.size();
    const auto start = index.find(input.start.at);
    if (!start) {
        // Nothing is reached yet: the nearest pixel is the nearest of the whole centerline.
        const ShortestPaths everywhere{std::vector<double>(at(n), 0.0), {}};
        return off_network(index, everywhere, 0, input.start.at);
    }
    const Adjacency steps = build_steps(index);
    GapJoins gaps(index, input.max_gap);
    const int start_source[] = {*start};
    // The two searches over the whole centerline take nearly all the walk's time, the first a
    // little more than the second, which starts from the whole route.
    const auto told_from = [&input](double from, double to) -> std::function<void(double)> {
        if (!input.progress)
            return {};
        return [&input, from, to](double fraction) { input.progress(from + (to - from) * fraction); };
    };
    ShortestPaths from_start = shortest_paths(index, steps, gaps, start_source, input.check_stop, told_from(0.0, 0.6));
    auto placed = gauges_on_network(index, from_start, gauges);
    if (auto* wrong = std::get_if<NetworkWalkError>(&placed))
        return *wrong;
    const std::vector<int>& gauge_at = std::get<std::vector<int>>(placed);
    const int end = *index.find(input.end.at);

    const auto between_parts = [&] {
        if (input.check_stop)
            input.check_stop();
    };
    between_parts();
    Layout layout =
        lay_out(index, steps, gaps, std::move(from_start), *start, end, input.check_stop, told_from(0.6, 0.95));
    between_parts();
    if (input.ground != nullptr)
        measure_on_ground(index, *input.ground, layout);
    std::vector<bool> joined = layout.on_route;
    const BranchTree branch_tree{index, steps, layout.tree, layout.paths.parent, layout.along_branch, layout.junction};
    const std::vector<ArmPath> arms = find_arms(branch_tree, input.max_gap, joined, input.check_stop);
    lay_arms(layout, arms, joined);
    between_parts();

    Valuation valuation(input, layout.paths, layout.tree, gauge_at, gauge_altitude);
    if (auto fall = valuation.value(layout.route, arms, joined))
        return *fall;
    const std::vector<ArmPath> loops = find_loops_in_branches(branch_tree, *start, joined,
                                                              [&](int p) { return valuation.gauge_beyond(p); });
    for (const ArmPath& loop : loops) {
        valuation.value_loop(loop);
        lay_loop(layout, loop);
    }

    NetworkWalk walk;
    walk.pixels.resize(at(n));
    walk.facts.staircase_pixels = layout.staircase_pixels;
    number_branches(index, layout, walk);
    value_pixels(input, index, layout, gauge_at, gauge_altitude, valuation, walk);
    report_arms(index, input.ground, layout.paths.distance, arms, walk.facts);
    report_arms(index, input.ground, layout.paths.distance, loops, walk.facts);
    walk.facts.route_pixels = static_cast<int>(layout.route.size());
    walk.facts.route_length = layout.paths.distance[at(end)];
    report_gauges(gauges, index, walk);
    return walk;
}

}  // namespace

std::variant<NetworkWalk, NetworkWalkError> walk_network(const NetworkWalkInput& input)
{
    const std::optional<ParedCenterline> pared = pare(input);
    if (!pared)
        return walk_threads(input);
    NetworkWalkInput on_threads = input;
    on_threads.centerline = pared->thread;
    on_threads.gauges = pared->gauges;
    auto outcome = walk_threads(on_threads);
    if (!std::holds_alternative<NetworkWalk>(outcome))
        return outcome;
    NetworkWalk walk = spread_beside_threads(input, *pared, std::get<NetworkWalk>(outcome));
    walk.facts.unreached_pixels = 0;
    walk.facts.unreached_box.reset();
    for (int p = 0; p < static_cast<int>(input.centerline.size()); ++p)
        if (!walk.pixels[at(p)].altitude_cm)
            count_unreached(walk.facts, input.centerline[at(p)]);
    // Each gauge where the user put it.
    const CenterlineIndex index(input.centerline);
    const std::vector<Gauge> gauges = numbered_gauges(input);
    for (std::size_t g = 0; g < gauges.size(); ++g) {
        walk.pixels[at(*index.find(gauges[g].at))].gauge = true;
        walk.facts.gauges[g].at = gauges[g].at;
    }
    return walk;
}

std::vector<bool> reached_from(std::span<const LineColumn> centerline, LineColumn start, double max_gap)
{
    const CenterlineIndex index(centerline);
    GapJoins gaps(index, max_gap);
    const int source[] = {*index.find(start)};
    const ShortestPaths paths = shortest_paths(index, build_steps(index), gaps, source);
    std::vector<bool> reached(centerline.size());
    for (std::size_t p = 0; p < reached.size(); ++p)
        reached[p] = paths.distance[p] != not_reached;
    return reached;
}

}  // namespace talvane
