// The search nearest first over the steps and the gaps, the tree it leaves, and the corners taken in.
#include "shortest_paths.h"

#include <functional>
#include <queue>

#include "stop_check.h"

namespace talvane::network {

namespace {

// A source's offer to a pixel: its width, the source nearest first and, of sources as near, the
// first in raster order, as the queue would take them.
struct Offer {
    double width = not_reached;
    int source = none;
    bool beaten_by(double other_width, int other_source) const
    {
        return other_width < width || (other_width == width && other_source < source);
    }
};

// The best offer across a gap to a pixel at a of piece own_piece from the sources in box b of tree.
void nearest_across_gap(const BoxTree& tree, int b, const CenterlineIndex& index, const GapJoins& gaps, LineColumn a,
                        int own_piece, Offer& best)
{
    const BoxTree::Box& box = tree[b];
    const double width = straight_distance(a, BoxTree::nearest(box, a));
    if (width > gaps.max_gap() || box.piece == own_piece || width > best.width)
        return;
    if (box.halves == none) {
        for (int k = box.first; k < box.last; ++k) {
            const int s = tree.member(k);
            const double w = straight_distance(a, index[s]);
            if (gaps.pieces()[at(s)] != own_piece && w <= gaps.max_gap() && best.beaten_by(w, s))
                best = {w, s};
        }
        return;
    }
    const int low = box.halves;
    const int high = box.halves + 1;
    const bool low_first =
        straight_distance(a, BoxTree::nearest(tree[low], a)) <= straight_distance(a, BoxTree::nearest(tree[high], a));
    nearest_across_gap(tree, low_first ? low : high, index, gaps, a, own_piece, best);
    nearest_across_gap(tree, low_first ? high : low, index, gaps, a, own_piece, best);
}

// What the sources leave when the queue has taken them all, the first ones it takes: every pixel
// a step or a gap from one holds the best offer. Each pixel looks for its nearest source in a tree
// of them, so that a long row of sources does not offer every pixel again and again.
void start_from(const CenterlineIndex& index, const Adjacency& steps, const GapJoins& gaps,
                std::span<const int> sources, ShortestPaths& paths, const std::function<void()>& check_stop)
{
    for (const int source : sources)
        paths.distance[at(source)] = 0.0;
    const auto take = [&](int q, double width, int source) {
        if (Offer{paths.distance[at(q)], paths.parent[at(q)]}.beaten_by(width, source)) {
            paths.distance[at(q)] = width;
            paths.parent[at(q)] = source;
        }
    };
    for (const int source : sources)
        for (const int q : steps.of(source))
            take(q, straight_distance(index[source], index[q]), source);
    if (!gaps.any())
        return;
    // A step is shorter than any gap: two pixels of different pieces lie at least 2 apart.
    BoxTree tree(index, gaps.pieces());
    tree.add(sources);
    StopCheck stop_check(check_stop, 1024);
    for (int q = 0; q < index.size(); ++q)
        if (paths.distance[at(q)] == not_reached) {
            stop_check();
            Offer best;
            nearest_across_gap(tree, 0, index, gaps, index[q], gaps.pieces()[at(q)], best);
            if (best.source != none)
                take(q, best.width, best.source);
        }
}

}  // namespace

ShortestPaths shortest_paths(const CenterlineIndex& index, const Adjacency& steps, GapJoins& gaps,
                             std::span<const int> sources, const std::function<void()>& check_stop,
                             const std::function<void(double)>& progress)
{
    const int n = index.size();
    ShortestPaths paths{std::vector<double>(at(n), not_reached), std::vector<int>(at(n), none)};
    start_from(index, steps, gaps, sources, paths, check_stop);
    GapJoins::Bounds bounds(gaps);
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (int q = 0; q < n; ++q)
        if (paths.parent[at(q)] != none)
            queue.push({paths.distance[at(q)], q});
    // A pixel's search across gaps may look at much of the centerline: asked often enough then.
    const unsigned period = gaps.any() ? 64 : 4096;
    StopCheck stop_check(check_stop, period);
    unsigned settled = 0;
    while (!queue.empty()) {
        stop_check();
        // Plain names, not a structured binding: the lambda below captures them.
        const double d = queue.top().first;
        const int p = queue.top().second;
        queue.pop();
        if (d > paths.distance[at(p)])
            continue;
        if (progress && ++settled % period == 0)
            progress(static_cast<double>(settled) / n);
        const auto reach = [&](int q, double width) {
            const double via = d + width;
            if (via < paths.distance[at(q)]) {
                paths.distance[at(q)] = via;
                paths.parent[at(q)] = p;
                queue.push({via, q});
            }
        };
        for (const int q : steps.of(p))
            reach(q, straight_distance(index[p], index[q]));
        if (gaps.any())
            gaps.join_from(p, d, paths.distance, paths.parent, bounds, reach);
    }
    return paths;
}

Tree build_tree(const ShortestPaths& paths, int start)
{
    const int n = static_cast<int>(paths.parent.size());
    Tree tree{grouped(n, n, [&](int p) { return paths.parent[at(p)]; }, [](int p) { return p; }), {}};
    tree.order.push_back(start);
    for (std::size_t k = 0; k < tree.order.size(); ++k)
        for (const int c : tree.children.of(tree.order[k]))
            tree.order.push_back(c);
    return tree;
}

std::vector<int> route_of(const ShortestPaths& paths, int start, int end)
{
    std::vector<int> route;
    for (int p = end; p != start; p = paths.parent[at(p)])
        route.push_back(p);
    route.push_back(start);
    std::reverse(route.begin(), route.end());
    return route;
}

// One walk down the tree, which joins every subtree it leaves to its parent's.
std::vector<int> common_ancestors(const Tree& tree, int start, std::span<const std::pair<int, int>> pairs)
{
    const int n = static_cast<int>(tree.children.first.size()) - 1;
    // For each pixel, the pairs it is in.
    const Adjacency asked = grouped(
        n, 2 * static_cast<int>(pairs.size()),
        [&](int k) { return k % 2 == 0 ? pairs[at(k / 2)].first : pairs[at(k / 2)].second; },
        [](int k) { return k / 2; });
    std::vector<int> ancestor(pairs.size(), none);
    Pieces pieces(n);
    std::vector<int> top(at(n), none);  // each piece's highest pixel
    std::vector<bool> done(at(n), false);
    std::vector<std::pair<int, std::size_t>> stack{{start, 0}};
    top[at(start)] = start;
    while (!stack.empty()) {
        auto& [p, next] = stack.back();
        const std::span<const int> children = tree.children.of(p);
        if (next < children.size()) {
            const int c = children[next++];
            top[at(c)] = c;
            stack.push_back({c, 0});
            continue;
        }
        const int finished = p;
        done[at(finished)] = true;
        for (const int k : asked.of(finished)) {
            const int other = pairs[at(k)].first == finished ? pairs[at(k)].second : pairs[at(k)].first;
            if (done[at(other)])
                ancestor[at(k)] = top[at(pieces.root(other))];
        }
        stack.pop_back();
        if (!stack.empty()) {
            const int parent = stack.back().first;
            pieces.join(finished, parent);
            top[at(pieces.root(parent))] = parent;
        }
    }
    return ancestor;
}

int take_in_route_corners(const CenterlineIndex& index, std::vector<int>& route, std::vector<double>& distance,
                          std::vector<bool>& on_route)
{
    std::vector<int> taken_in{route.front()};
    for (std::size_t k = 1; k < route.size(); ++k) {
        const LineColumn a = index[route[k - 1]];
        const LineColumn b = index[route[k]];
        if (std::abs(a.line - b.line) == 1 && std::abs(a.column - b.column) == 1)
            for (const LineColumn corner : {LineColumn{a.line, b.column}, LineColumn{b.line, a.column}}) {
                const auto c = index.find(corner);
                if (c && !on_route[at(*c)]) {
                    on_route[at(*c)] = true;
                    distance[at(*c)] = (distance[at(route[k - 1])] + distance[at(route[k])]) / 2.0;
                    taken_in.push_back(*c);
                    break;
                }
            }
        taken_in.push_back(route[k]);
    }
    const int count = static_cast<int>(taken_in.size() - route.size());
    route = std::move(taken_in);
    return count;
}

int take_in_branch_corners(const CenterlineIndex& index, ShortestPaths& branches, const std::vector<bool>& on_route)
{
    const int n = index.size();
    std::vector<int> children(at(n), 0);
    for (int p = 0; p < n; ++p)
        if (branches.parent[at(p)] != none)
            ++children[at(branches.parent[at(p)])];
    std::vector<int> leaves;
    for (int p = 0; p < n; ++p)
        if (branches.parent[at(p)] != none && children[at(p)] == 0)
            leaves.push_back(p);
    const auto found = [&](LineColumn p) { return index.find(p).value_or(none); };
    int taken = 0;
    while (!leaves.empty()) {
        const int c = leaves.back();
        leaves.pop_back();
        const LineColumn corner = index[c];
        for (const int dl : {-1, 1})
            for (const int dc : {-1, 1}) {
                const int a = found({corner.line + dl, corner.column});
                const int b = found({corner.line, corner.column + dc});
                if (a == none || b == none || children[at(c)] != 0)
                    continue;
                const bool a_to_b = branches.parent[at(b)] == a && !on_route[at(b)];
                const bool b_to_a = branches.parent[at(a)] == b && !on_route[at(a)];
                if (!a_to_b && !b_to_a)
                    continue;
                const int from = a_to_b ? a : b;
                const int to = a_to_b ? b : a;
                const int old_parent = branches.parent[at(c)];
                if (--children[at(old_parent)] == 0 && !on_route[at(old_parent)])
                    leaves.push_back(old_parent);
                ++children[at(from)];
                branches.parent[at(c)] = from;
                branches.parent[at(to)] = c;
                --children[at(from)];
                ++children[at(c)];
                branches.distance[at(c)] = (branches.distance[at(from)] + branches.distance[at(to)]) / 2.0;
                ++taken;
            }
    }
    return taken;
}

}  // namespace talvane::network
