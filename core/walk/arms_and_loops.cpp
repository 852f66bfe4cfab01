// Arms where branches meet, loops where a branch rings an island, each laid from end to end.
#include "arms_and_loops.h"

#include <algorithm>
#include <span>
#include <utility>

#include "stop_check.h"

namespace talvane::network {

namespace {

struct Meeting {
    int from = none;
    int to = none;
    double width = 0.0;
    double loop = 0.0;  // the loop's length off the route
};

// Where two branches from different junctions meet, the longest loops first. The search for each
// dead end's nearest stops at the lines beyond it.
std::vector<Meeting> meetings_of_branches(const BranchTree& b, double max_gap, const std::function<void()>& check_stop)
{
    std::vector<Meeting> meetings;
    const auto meet = [&](int p, int q, double width) {
        meetings.push_back(
            {std::min(p, q), std::max(p, q), width, b.along_branch[at(p)] + width + b.along_branch[at(q)]});
    };
    for (int p = 0; p < b.index.size(); ++p)
        if (b.junction[at(p)] != none)
            for (const int q : b.steps.of(p))
                if (q > p && b.junction[at(q)] != none && b.junction[at(q)] != b.junction[at(p)])
                    meet(p, q, straight_distance(b.index[p], b.index[q]));
    if (max_gap >= 2.0) {
        std::vector<int> ends;
        std::vector<LineColumn> places;
        for (int p = 0; p < b.index.size(); ++p)
            if (b.junction[at(p)] != none && b.tree.children.of(p).empty()) {
                ends.push_back(p);
                places.push_back(b.index[p]);
            }
        const CenterlineIndex dead_ends(places);
        StopCheck stop_check(check_stop, 64);
        for (int e = 0; e < dead_ends.size(); ++e) {
            stop_check();
            const int p = ends[at(e)];
            int nearest = none;
            double nearest_width = not_reached;
            dead_ends.visit_outward(e, max_gap, [&](int f) {
                const int q = ends[at(f)];
                const double width = straight_distance(b.index[p], b.index[q]);
                if (q != p && width <= max_gap && (width < nearest_width || (width == nearest_width && q < nearest))) {
                    nearest = q;
                    nearest_width = width;
                }
                return std::min(max_gap, nearest_width);
            });
            if (nearest != none && b.junction[at(nearest)] != b.junction[at(p)] &&
                !eight_neighbours(b.index[p], b.index[nearest]))
                meet(p, nearest, nearest_width);
        }
    }
    std::sort(meetings.begin(), meetings.end(), [](const Meeting& x, const Meeting& y) {
        return x.loop != y.loop ? x.loop > y.loop : std::pair(x.from, x.to) < std::pair(y.from, y.to);
    });
    return meetings;
}

// The four steps round a 2 x 2 square close the shortest loop that rings no island; four
// diagonal steps round one pixel close the shortest that does.
constexpr double shortest_island_loop = 5.0;

// Whether a closed ring of centerline pixels, each an 8-neighbour of the next, encloses a pixel
// off the centerline: line by line, between the places where the ring crosses it.
bool rings_an_island(const CenterlineIndex& index, std::span<const LineColumn> ring)
{
    const auto [low, high] = std::minmax_element(ring.begin(), ring.end(),
                                                 [](LineColumn a, LineColumn b) { return a.line < b.line; });
    std::vector<double> crossings;
    for (int line = low->line + 1; line < high->line; ++line) {
        crossings.clear();
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const LineColumn a = ring[k];
            const LineColumn b = ring[(k + 1) % ring.size()];
            if ((a.line <= line && line < b.line) || (b.line <= line && line < a.line))
                crossings.push_back(a.column + (b.column - a.column) * (line - a.line) / static_cast<double>(b.line - a.line));
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
            for (int column = static_cast<int>(std::floor(crossings[k])) + 1; column < crossings[k + 1]; ++column)
                if (!index.find({line, column}))
                    return true;
    }
    return false;
}

struct Loop {
    int p, q, fork;
    double width, length;
};

// Pairs of neighbours in one branch, neither on the way to the other, whose loop through their
// fork is long enough to ring an island; the longest first.
std::vector<Loop> loops_in_branches(const BranchTree& b, int start, const std::vector<bool>& joined)
{
    std::vector<std::pair<int, int>> pairs;
    for (int p = 0; p < b.index.size(); ++p)
        if (b.junction[at(p)] != none && !joined[at(p)])
            for (const int q : b.steps.of(p))
                if (q > p && b.junction[at(q)] == b.junction[at(p)] && !joined[at(q)] && b.parent[at(p)] != q &&
                    b.parent[at(q)] != p)
                    pairs.push_back({p, q});
    if (pairs.empty())
        return {};
    const std::vector<int> fork = common_ancestors(b.tree, start, pairs);
    std::vector<Loop> loops;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto [p, q] = pairs[k];
        const int f = fork[k];
        const double width = straight_distance(b.index[p], b.index[q]);
        const double length = b.along_branch[at(p)] + width + b.along_branch[at(q)] - 2.0 * b.along_branch[at(f)];
        if (f != p && f != q && length >= shortest_island_loop)
            loops.push_back({p, q, f, width, length});
    }
    std::stable_sort(loops.begin(), loops.end(), [](const Loop& x, const Loop& y) { return x.length > y.length; });
    return loops;
}

}  // namespace

std::vector<ArmPath> find_arms(const BranchTree& b, double max_gap, std::vector<bool>& joined,
                               const std::function<void()>& check_stop)
{
    std::vector<ArmPath> arms;
    for (const Meeting& m : meetings_of_branches(b, max_gap, check_stop)) {
        if (joined[at(m.from)] && joined[at(m.to)])
            continue;
        // The two branches lie apart, so the pixels from each side up to the network do too.
        ArmPath arm{{}, {}, m.from, m.to, m.width};
        for (int p = m.from; arm.pixels.empty() || !joined[at(arm.pixels.back())]; p = b.parent[at(p)])
            arm.pixels.push_back(p);
        std::reverse(arm.pixels.begin(), arm.pixels.end());
        const std::size_t from_side = arm.pixels.size();
        for (int p = m.to; arm.pixels.size() == from_side || !joined[at(arm.pixels.back())]; p = b.parent[at(p)])
            arm.pixels.push_back(p);
        const double first = b.along_branch[at(arm.pixels.front())];
        for (std::size_t k = 0; k < from_side; ++k)
            arm.along.push_back(b.along_branch[at(arm.pixels[k])] - first);
        const double across = arm.along.back() + m.width;
        for (std::size_t k = from_side; k < arm.pixels.size(); ++k)
            arm.along.push_back(across + (b.along_branch[at(m.to)] - b.along_branch[at(arm.pixels[k])]));
        for (std::size_t k = 1; k + 1 < arm.pixels.size(); ++k)
            joined[at(arm.pixels[k])] = true;
        arms.push_back(std::move(arm));
    }
    return arms;
}

std::vector<ArmPath> find_loops_in_branches(const BranchTree& b, int start, const std::vector<bool>& joined,
                                            const std::function<bool(int)>& gauge_beyond)
{
    std::vector<bool> taken(joined.size(), false);
    std::vector<ArmPath> arms;
    for (const Loop& loop : loops_in_branches(b, start, joined)) {
        if (taken[at(loop.p)] || taken[at(loop.q)])
            continue;
        // The side from the fork to one of the two: nothing where it crosses a gap (two lines
        // side by side across gaps ring no island) or another loop.
        const auto side = [&](int end) {
            std::vector<int> pixels;
            for (int x = end; x != loop.fork; x = b.parent[at(x)]) {
                if (taken[at(x)] || !eight_neighbours(b.index[x], b.index[b.parent[at(x)]]))
                    return std::vector<int>();
                pixels.push_back(x);
            }
            pixels.push_back(loop.fork);
            std::reverse(pixels.begin(), pixels.end());
            return pixels;
        };
        const std::vector<int> p_side = side(loop.p);
        const std::vector<int> q_side = side(loop.q);
        if (p_side.empty() || q_side.empty())
            continue;
        std::vector<LineColumn> ring;
        for (const int x : p_side)
            ring.push_back(b.index[x]);
        for (auto x = q_side.rbegin(); x + 1 != q_side.rend(); ++x)
            ring.push_back(b.index[*x]);
        if (!rings_an_island(b.index, ring))
            continue;
        // The side no gauge lies beyond, which was held level with the fork.
        const bool along_p = !gauge_beyond(p_side[1]);
        if (!along_p && gauge_beyond(q_side[1]))
            continue;
        const std::vector<int>& pixels = along_p ? p_side : q_side;
        const int to = along_p ? loop.q : loop.p;
        ArmPath arm{pixels, {}, pixels.back(), to, loop.width};
        for (const int x : pixels)
            arm.along.push_back(b.along_branch[at(x)] - b.along_branch[at(loop.fork)]);
        arm.pixels.push_back(to);
        arm.along.push_back(arm.along.back() + loop.width);
        for (std::size_t k = 1; k + 1 < arm.pixels.size(); ++k)
            taken[at(arm.pixels[k])] = true;
        arms.push_back(std::move(arm));
    }
    return arms;
}

}  // namespace talvane::network
