// The centerline network: a shortest-path tree from the start over 8-neighbour steps and bridged
// gaps, its staircase corners taken into the line, and the altitudes laid on it stretch by
// stretch, each stretch running from a pixel already valued to the nearest gauge beyond it.
#include "network_walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>
#include <set>
#include <tuple>
#include <utility>

#include "altitude_steps.h"
#include "thick_lines.h"

namespace talvane {

namespace {

constexpr double not_reached = std::numeric_limits<double>::infinity();
constexpr int none = -1;

std::size_t at(int index)
{
    return static_cast<std::size_t>(index);
}

double straight_distance(LineColumn a, LineColumn b)
{
    const double dl = a.line - b.line;
    const double dc = a.column - b.column;
    return std::sqrt(dl * dl + dc * dc);
}

bool eight_neighbours(LineColumn a, LineColumn b)
{
    return std::abs(a.line - b.line) <= 1 && std::abs(a.column - b.column) <= 1;
}

// The centerline pixels in raster order, with where each line's pixels begin, so that the pixels
// near one are found from its own line outward.
class CenterlineIndex {
public:
    explicit CenterlineIndex(std::span<const LineColumn> pixels) : pixels_(pixels), slot_(pixels.size())
    {
        for (std::size_t p = 0; p < pixels.size(); ++p) {
            if (lines_.empty() || lines_.back() != pixels[p].line) {
                lines_.push_back(pixels[p].line);
                starts_.push_back(static_cast<int>(p));
            }
            slot_[p] = static_cast<int>(lines_.size()) - 1;
        }
        starts_.push_back(static_cast<int>(pixels.size()));
    }

    int size() const { return static_cast<int>(pixels_.size()); }
    LineColumn operator[](int index) const { return pixels_[at(index)]; }

    std::optional<int> find(LineColumn p) const
    {
        const auto it = std::lower_bound(pixels_.begin(), pixels_.end(), p);
        if (it == pixels_.end() || *it != p)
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

    // Calls visit(q) for the pixels q at most reach from p in lines and in columns, p itself
    // included, its own line first and then lines ever farther away; visit returns how far in
    // lines and columns a pixel may still lie to be worth visiting, so that a search for the
    // nearest stops once nothing nearer can follow.
    template <class Visit>
    void visit_outward(int p, double reach, const Visit& visit) const
    {
        const LineColumn a = pixels_[at(p)];
        const int last_slot = static_cast<int>(lines_.size()) - 1;
        const auto clamped = [](double column) {
            return static_cast<int>(std::clamp(column, double{std::numeric_limits<int>::min()},
                                               double{std::numeric_limits<int>::max()}));
        };
        double bound = reach;
        for (int below = slot_[at(p)], above = below + 1; below >= 0 || above <= last_slot;) {
            const long long below_lines = below >= 0 ? a.line - lines_[at(below)] : std::numeric_limits<long long>::max();
            const long long above_lines = above <= last_slot ? lines_[at(above)] - a.line : std::numeric_limits<long long>::max();
            const int s = below_lines <= above_lines ? below-- : above++;
            if (static_cast<double>(std::min(below_lines, above_lines)) > bound)
                return;
            const auto line_end = pixels_.begin() + starts_[at(s) + 1];
            auto it = std::lower_bound(pixels_.begin() + starts_[at(s)], line_end,
                                       LineColumn{lines_[at(s)], clamped(std::floor(a.column - bound))});
            for (; it != line_end && it->column <= clamped(std::ceil(a.column + bound)); ++it)
                bound = visit(static_cast<int>(it - pixels_.begin()));
        }
    }

private:
    std::span<const LineColumn> pixels_;
    std::vector<int> lines_;   // the lines that hold a pixel, in order
    std::vector<int> starts_;  // where each of them begins, and the end
    std::vector<int> slot_;    // each pixel's line among them
};

// Pixels joined by a union of disjoint sets, to tell 8-connected pieces apart.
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

// Every 8-neighbour step.
Adjacency build_steps(const CenterlineIndex& index)
{
    Adjacency adjacency;
    adjacency.first.reserve(at(index.size()) + 1);
    adjacency.first.push_back(0);
    for (int p = 0; p < index.size(); ++p) {
        index.visit_near(p, 1, [](int) { return 1; }, [&](int q) {
            if (q != p)
                adjacency.others.push_back(q);
        });
        adjacency.first.push_back(static_cast<int>(adjacency.others.size()));
    }
    return adjacency;
}

// The gaps a pixel may be joined across: to every pixel of another 8-connected piece at most
// max_gap away. There may be as many such pairs as the square of the centerline's pixels, so they
// are never listed: the pixels lie in a tree of boxes, each split in two across its longer side,
// and a pixel taken from the queue looks for the pixels it can bring nearer the start, passing
// over whole every box that lies too far away, holds only its own piece, or whose pixels all lie
// as near the start already as a gap from the pixel can bring them.
class GapJoins {
public:
    GapJoins(const CenterlineIndex& index, double max_gap) : index_(index), max_gap_(max_gap)
    {
        // No two pixels of different pieces lie less than 2 apart.
        if (!(max_gap >= 2.0) || index.size() == 0)
            return;
        Pieces pieces(index.size());
        for (int p = 0; p < index.size(); ++p)
            index.visit_near(p, 1, [](int) { return 1; }, [&](int q) { pieces.join(p, q); });
        piece_.resize(at(index.size()));
        for (int p = 0; p < index.size(); ++p)
            piece_[at(p)] = pieces.root(p);
        members_.resize(at(index.size()));
        std::iota(members_.begin(), members_.end(), 0);
        boxes_.resize(1);
        fill(0, 0, index.size());
    }

    bool any() const { return !boxes_.empty(); }

    // What one search knows of each box's pixels, from when it last looked into the box: their
    // distances from the start only fall, so it still holds.
    struct Bounds {
        explicit Bounds(const GapJoins& joins)
            : farthest(joins.boxes_.size(), not_reached), excess(joins.boxes_.size(), not_reached),
              reference(joins.boxes_.size(), none)
        {
        }
        std::vector<double> farthest;  // at least the largest distance of its pixels
        // Every pixel's distance is at most excess plus its straight distance to the reference pixel.
        std::vector<double> excess;
        std::vector<int> reference;
    };

    // Calls relax(q, width) for every pixel q across a gap from p whose distance from the start
    // might fall below distance[q] through p, p being at distance d; parent is each pixel's
    // predecessor on its path from the start.
    template <class Relax>
    void join_from(int p, double d, const std::vector<double>& distance, const std::vector<int>& parent,
                   Bounds& bounds, const Relax& relax) const
    {
        visit(0, p, d, distance, parent, bounds, relax);
    }

private:
    static constexpr int box_pixels = 16;

    struct Box {
        int first = 0;  // members_[first, last) lie in it
        int last = 0;
        int lowest_line = 0, highest_line = 0, lowest_column = 0, highest_column = 0;
        int piece = none;   // the piece all its pixels belong to, or none
        int halves = none;  // its two halves, at halves and halves + 1; none for a leaf
    };

    // Makes boxes_[slot] the box of members_[first, last), and its halves after it.
    void fill(int slot, int first, int last)
    {
        const LineColumn front = index_[members_[at(first)]];
        Box box{first, last, front.line, front.line, front.column, front.column, piece_[at(members_[at(first)])], none};
        for (int k = first; k < last; ++k) {
            const LineColumn a = index_[members_[at(k)]];
            box.lowest_line = std::min(box.lowest_line, a.line);
            box.highest_line = std::max(box.highest_line, a.line);
            box.lowest_column = std::min(box.lowest_column, a.column);
            box.highest_column = std::max(box.highest_column, a.column);
            if (piece_[at(members_[at(k)])] != box.piece)
                box.piece = none;
        }
        if (last - first > box_pixels) {
            const bool by_line = box.highest_line - box.lowest_line >= box.highest_column - box.lowest_column;
            const auto key = [&](int p) {
                const LineColumn a = index_[p];
                return by_line ? std::pair(a.line, a.column) : std::pair(a.column, a.line);
            };
            const int middle = first + (last - first) / 2;
            std::nth_element(members_.begin() + first, members_.begin() + middle, members_.begin() + last,
                             [&](int a, int b) { return key(a) < key(b); });
            box.halves = static_cast<int>(boxes_.size());
            boxes_.resize(boxes_.size() + 2);
            fill(box.halves, first, middle);
            fill(box.halves + 1, middle, last);
        }
        boxes_[at(slot)] = box;
    }

    // A bound computed in floating point, raised past what its rounding could have lowered it by.
    static double raised(double bound, double magnitude) { return bound + 1e-12 * (magnitude + 1.0); }

    template <class Relax>
    void visit(int b, int p, double d, const std::vector<double>& distance, const std::vector<int>& parent,
               Bounds& bounds, const Relax& relax) const
    {
        const Box& box = boxes_[at(b)];
        const LineColumn a = index_[p];
        const LineColumn nearest{std::clamp(a.line, box.lowest_line, box.highest_line),
                                 std::clamp(a.column, box.lowest_column, box.highest_column)};
        // Every pixel of the box lies at least this far from p, in the rounding of straight_distance
        // too, and none comes nearer the start through p than d + nearest_width.
        const double nearest_width = straight_distance(a, nearest);
        if (nearest_width > max_gap_ || box.piece == piece_[at(p)] || d + nearest_width >= bounds.farthest[at(b)] ||
            none_nearer_through(box, bounds.excess[at(b)], bounds.reference[at(b)], a, d))
            return;
        if (box.halves == none) {
            int farthest = members_[at(box.first)];
            for (int k = box.first; k < box.last; ++k) {
                const int q = members_[at(k)];
                if (piece_[at(q)] != piece_[at(p)]) {
                    const double width = straight_distance(a, index_[q]);
                    if (width <= max_gap_)
                        relax(q, width);
                }
                if (distance[at(q)] > distance[at(farthest)])
                    farthest = q;
            }
            bounds.farthest[at(b)] = distance[at(farthest)];
            // The farthest pixel's predecessor serves as reference: the box's pixels were most
            // likely reached from near it.
            const int reference = parent[at(farthest)] == none ? farthest : parent[at(farthest)];
            double excess = -not_reached;
            for (int k = box.first; k < box.last; ++k) {
                const int q = members_[at(k)];
                const double width = straight_distance(index_[reference], index_[q]);
                excess = std::max(excess, raised(distance[at(q)] - width, distance[at(q)] + width));
            }
            bounds.excess[at(b)] = excess;
            bounds.reference[at(b)] = reference;
            return;
        }
        const int low = box.halves;
        const int high = box.halves + 1;
        visit(low, p, d, distance, parent, bounds, relax);
        visit(high, p, d, distance, parent, bounds, relax);
        bounds.farthest[at(b)] = std::max(bounds.farthest[at(low)], bounds.farthest[at(high)]);
        // One half's reference serves for the other across the straight distance between them.
        if (bounds.excess[at(low)] == not_reached || bounds.excess[at(high)] == not_reached) {
            bounds.excess[at(b)] = not_reached;
            return;
        }
        const double across = straight_distance(index_[bounds.reference[at(low)]], index_[bounds.reference[at(high)]]);
        const double magnitude = std::abs(bounds.excess[at(low)]) + std::abs(bounds.excess[at(high)]) + across;
        const double from_low = raised(std::max(bounds.excess[at(low)], bounds.excess[at(high)] + across), magnitude);
        const double from_high = raised(std::max(bounds.excess[at(high)], bounds.excess[at(low)] + across), magnitude);
        bounds.excess[at(b)] = std::min(from_low, from_high);
        bounds.reference[at(b)] = from_low <= from_high ? bounds.reference[at(low)] : bounds.reference[at(high)];
    }

    // Whether no pixel q of the box can come nearer the start through p, at distance d: q lies at
    // most excess + |oq| from the start (o the reference), and through p at least d + |pq|, so it
    // is enough that d - excess exceeds the largest |oq| - |pq| over the box. Away from o and p,
    // that difference changes by at most |u(q - o) - u(q - p)| per pixel (u the unit vector),
    // which is small where o and p lie in nearly the same direction from the box; its change from
    // the centre c to q is bounded through u(c - o) and u(c - p), which turn by a chord of at most
    // sqrt(2) r / |c - o| and sqrt(2) r / |c - p| over a box of radius r. Generous allowances for
    // rounding keep it a proof: pixels near a tie are always looked at one by one.
    bool none_nearer_through(const Box& box, double excess, int reference, LineColumn a, double d) const
    {
        if (excess == not_reached)
            return false;
        const LineColumn o = index_[reference];
        const double centre_line = (box.lowest_line + box.highest_line) / 2.0;
        const double centre_column = (box.lowest_column + box.highest_column) / 2.0;
        const double radius =
            straight_distance({box.lowest_line, box.lowest_column}, {box.highest_line, box.highest_column}) / 2.0;
        const double ol = centre_line - o.line, oc = centre_column - o.column;
        const double pl = centre_line - a.line, pc = centre_column - a.column;
        const double from_o = std::sqrt(ol * ol + oc * oc);
        const double from_p = std::sqrt(pl * pl + pc * pc);
        double slope = 2.0;  // |oq| - |pq| never changes faster
        if (2.0 * radius < from_o && 2.0 * radius < from_p) {
            const double turn_l = ol / from_o - pl / from_p;
            const double turn_c = oc / from_o - pc / from_p;
            const double turn = std::sqrt(turn_l * turn_l + turn_c * turn_c) + std::sqrt(2.0) * radius * (1.0 / from_o + 1.0 / from_p);
            slope = std::min(2.0, turn * (1.0 + 1e-9) + 1e-12);
        }
        const double allowance = 1e-9 * (1.0 + d + std::abs(excess) + from_o + from_p + radius);
        return d - excess - allowance >= from_o - from_p + radius * slope;
    }

    const CenterlineIndex& index_;
    double max_gap_ = 0.0;
    std::vector<int> piece_;    // each pixel's piece
    std::vector<int> members_;  // the pixels, box by box
    std::vector<Box> boxes_;    // the whole centerline's first
};

struct ShortestPaths {
    std::vector<double> distance;
    std::vector<int> parent;
};

// Distances from the nearest of the sources, each at 0.
ShortestPaths shortest_paths(const CenterlineIndex& index, const Adjacency& steps, const GapJoins& gaps,
                             std::span<const int> sources)
{
    const int n = index.size();
    ShortestPaths paths{std::vector<double>(at(n), not_reached), std::vector<int>(at(n), none)};
    GapJoins::Bounds bounds(gaps);
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (const int source : sources) {
        paths.distance[at(source)] = 0.0;
        queue.push({0.0, source});
    }
    while (!queue.empty()) {
        // Plain names, not a structured binding: the lambda below captures them.
        const double d = queue.top().first;
        const int p = queue.top().second;
        queue.pop();
        if (d > paths.distance[at(p)])
            continue;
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

// A staircase's corner: a centerline pixel one straight step from both ends of a diagonal step,
// which the shortest path cuts. The corner goes into that step, half way along it, so the line
// runs through it. On the route, every diagonal step takes in its corner.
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

// On a branch, a corner is a leaf beside a diagonal step of the branch. Taking it in may leave
// its parent a leaf, itself the corner of another step.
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

// The tree of shortest paths, children listed by index.
struct Tree {
    Adjacency children;
    std::vector<int> order;  // every reached pixel after its parent, the start first
};

Tree build_tree(const ShortestPaths& paths, int start)
{
    const int n = static_cast<int>(paths.parent.size());
    Tree tree;
    tree.children.first.assign(at(n) + 1, 0);
    for (int p = 0; p < n; ++p)
        if (paths.parent[at(p)] != none)
            ++tree.children.first[at(paths.parent[at(p)]) + 1];
    std::partial_sum(tree.children.first.begin(), tree.children.first.end(), tree.children.first.begin());
    tree.children.others.resize(at(tree.children.first[at(n)]));
    std::vector<int> filled(tree.children.first.begin(), tree.children.first.end() - 1);
    for (int p = 0; p < n; ++p)
        if (paths.parent[at(p)] != none)
            tree.children.others[at(filled[at(paths.parent[at(p)])]++)] = p;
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

// A side arm: its pixels from one end to the other, both ends already part of the network
// before it, with each one's distance along the arm from the first.
struct ArmPath {
    std::vector<int> pixels;
    std::vector<double> along;
    int meets_from = none;  // where its two branches meet
    int meets_to = none;
    double meets_width = 0.0;
};

// Two branches from different junctions close a loop where they meet: at two 8-neighbours, or
// across a gap of at most max_gap from a dead end of one to the dead end nearest it, when that
// one is the other's. The longest loops come first, so that an arm of an arm joins the arm; each
// becomes one arm running, over the branches' pixels, from the place where one branch reaches the
// route or an arm found before it to the place where the other does. joined marks the route's
// pixels, and gains the arms'; a branch that meets an arm taken before is an arm up to it. Every
// pixel joins at most one arm; the search for each dead end's nearest stops at the lines beyond it.
std::vector<ArmPath> find_arms(const CenterlineIndex& index, const Adjacency& steps, const Tree& tree,
                               const std::vector<int>& parent, const std::vector<double>& along_branch,
                               const std::vector<int>& junction, double max_gap, std::vector<bool>& joined)
{
    struct Meeting {
        int from = none;
        int to = none;
        double width = 0.0;
        double loop = 0.0;  // the loop's length off the route
    };
    std::vector<Meeting> meetings;
    const auto meet = [&](int p, int q, double width) {
        meetings.push_back({std::min(p, q), std::max(p, q), width, along_branch[at(p)] + width + along_branch[at(q)]});
    };
    for (int p = 0; p < index.size(); ++p)
        if (junction[at(p)] != none)
            for (const int q : steps.of(p))
                if (q > p && junction[at(q)] != none && junction[at(q)] != junction[at(p)])
                    meet(p, q, straight_distance(index[p], index[q]));
    if (max_gap >= 2.0) {
        std::vector<int> ends;
        std::vector<LineColumn> places;
        for (int p = 0; p < index.size(); ++p)
            if (junction[at(p)] != none && tree.children.of(p).empty()) {
                ends.push_back(p);
                places.push_back(index[p]);
            }
        const CenterlineIndex dead_ends(places);
        for (int e = 0; e < dead_ends.size(); ++e) {
            const int p = ends[at(e)];
            int nearest = none;
            double nearest_width = not_reached;
            dead_ends.visit_outward(e, max_gap, [&](int f) {
                const int q = ends[at(f)];
                const double width = straight_distance(index[p], index[q]);
                if (q != p && width <= max_gap && (width < nearest_width || (width == nearest_width && q < nearest))) {
                    nearest = q;
                    nearest_width = width;
                }
                return std::min(max_gap, nearest_width);
            });
            if (nearest != none && junction[at(nearest)] != junction[at(p)] && !eight_neighbours(index[p], index[nearest]))
                meet(p, nearest, nearest_width);
        }
    }
    std::sort(meetings.begin(), meetings.end(), [](const Meeting& a, const Meeting& b) {
        return a.loop != b.loop ? a.loop > b.loop : std::pair(a.from, a.to) < std::pair(b.from, b.to);
    });

    std::vector<ArmPath> arms;
    for (const Meeting& m : meetings) {
        if (joined[at(m.from)] && joined[at(m.to)])
            continue;
        // The two branches lie apart, so the pixels from each side up to the network do too.
        ArmPath arm{{}, {}, m.from, m.to, m.width};
        for (int p = m.from; arm.pixels.empty() || !joined[at(arm.pixels.back())]; p = parent[at(p)])
            arm.pixels.push_back(p);
        std::reverse(arm.pixels.begin(), arm.pixels.end());
        const std::size_t from_side = arm.pixels.size();
        for (int p = m.to; arm.pixels.size() == from_side || !joined[at(arm.pixels.back())]; p = parent[at(p)])
            arm.pixels.push_back(p);
        const double first = along_branch[at(arm.pixels.front())];
        for (std::size_t k = 0; k < from_side; ++k)
            arm.along.push_back(along_branch[at(arm.pixels[k])] - first);
        const double across = arm.along.back() + m.width;
        for (std::size_t k = from_side; k < arm.pixels.size(); ++k)
            arm.along.push_back(across + (along_branch[at(m.to)] - along_branch[at(arm.pixels[k])]));
        for (std::size_t k = 1; k + 1 < arm.pixels.size(); ++k)
            joined[at(arm.pixels[k])] = true;
        arms.push_back(std::move(arm));
    }
    return arms;
}

// The nearest common ancestor in the tree of each pair of pixels, by one walk down the tree that
// joins every subtree it leaves to its parent's.
std::vector<int> common_ancestors(const Tree& tree, int start, std::span<const std::pair<int, int>> pairs)
{
    const int n = static_cast<int>(tree.children.first.size()) - 1;
    Adjacency asked;  // for each pixel, the pairs it is in
    asked.first.assign(at(n) + 1, 0);
    for (const auto& [a, b] : pairs) {
        ++asked.first[at(a) + 1];
        ++asked.first[at(b) + 1];
    }
    std::partial_sum(asked.first.begin(), asked.first.end(), asked.first.begin());
    asked.others.resize(2 * pairs.size());
    std::vector<int> filled(asked.first.begin(), asked.first.end() - 1);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        asked.others[at(filled[at(pairs[k].first)]++)] = static_cast<int>(k);
        asked.others[at(filled[at(pairs[k].second)]++)] = static_cast<int>(k);
    }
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

// Lays the altitudes on the tree: the route from gauge to gauge, then every arm from its lower
// end to its higher one, then every branch from the pixel it leaves, stretch by stretch toward
// the nearest gauge; where no gauge lies beyond, the altitude of the pixel it leaves holds.
class Valuation {
public:
    Valuation(const NetworkWalkInput& input, const ShortestPaths& paths, const Tree& tree,
              const std::vector<int>& gauge_at, const std::vector<double>& gauge_altitude)
        : input_(input), paths_(paths), tree_(tree), gauge_at_(gauge_at), gauge_altitude_(gauge_altitude),
          altitude_m_(paths.parent.size(), 0.0)
    {
    }

    double altitude_m(int p) const { return altitude_m_[at(p)]; }

    // joined: the route's pixels and the arms'.
    std::optional<AltitudeDecreases> value(const std::vector<int>& route, const std::vector<ArmPath>& arms,
                                           const std::vector<bool>& joined)
    {
        altitude_m_[at(route.front())] = gauge_altitude_[0];
        std::size_t from = 0;
        for (std::size_t k = 1; k < route.size(); ++k)
            if (gauge_at_[at(route[k])] != none) {
                const std::span<const int> path(route.begin() + static_cast<std::ptrdiff_t>(from),
                                                route.begin() + static_cast<std::ptrdiff_t>(k) + 1);
                if (auto fall = stretch(path, distances(path), true))
                    return fall;
                from = k;
            }
        for (const ArmPath& arm : arms)
            if (auto fall = value_arm(arm))
                return fall;
        std::vector<std::pair<int, int>> pending;  // (valued pixel, child to go on from)
        const auto go_on_from = [&](int p) {
            for (const int c : tree_.children.of(p))
                if (!joined[at(c)])
                    pending.push_back({p, c});
        };
        for (const int r : route)
            go_on_from(r);
        for (const ArmPath& arm : arms)
            for (std::size_t k = 1; k + 1 < arm.pixels.size(); ++k)
                go_on_from(arm.pixels[k]);
        gauge_beyond_ = nearest_gauge_beyond();
        while (!pending.empty()) {
            const auto [anchor, child] = pending.back();
            pending.pop_back();
            const int gauge_pixel = gauge_beyond_[at(child)];
            if (gauge_pixel == none) {
                hold(anchor, child);
                continue;
            }
            std::vector<int> path;
            for (int p = gauge_pixel; p != anchor; p = paths_.parent[at(p)])
                path.push_back(p);
            path.push_back(anchor);
            std::reverse(path.begin(), path.end());
            if (auto fall = stretch(path, distances(path), true))
                return fall;
            for (std::size_t k = 1; k < path.size(); ++k)
                for (const int c : tree_.children.of(path[k]))
                    if (k + 1 == path.size() || c != path[k + 1])
                        pending.push_back({path[k], c});
        }
        return std::nullopt;
    }

    // After value: whether a gauge lies in the subtree p roots.
    bool gauge_beyond(int p) const { return gauge_beyond_[at(p)] != none; }

    // A loop around an island in a branch runs as an arm from its fork to where its sides meet
    // again, along a side no gauge lies beyond (held level with the fork until now); what hangs
    // from that side holds the level of the pixel it leaves.
    void value_loop(const ArmPath& loop)
    {
        value_arm(loop);
        for (std::size_t k = 1; k + 1 < loop.pixels.size(); ++k)
            for (const int c : tree_.children.of(loop.pixels[k]))
                if (c != loop.pixels[k + 1])
                    hold(loop.pixels[k], c);
    }

private:
    // For every reached pixel, the gauge pixel nearest along the channel in the subtree it roots.
    std::vector<int> nearest_gauge_beyond() const
    {
        std::vector<int> beyond(paths_.parent.size(), none);
        for (auto it = tree_.order.rbegin(); it != tree_.order.rend(); ++it) {
            const int p = *it;
            if (gauge_at_[at(p)] != none) {
                beyond[at(p)] = p;
                continue;
            }
            for (const int c : tree_.children.of(p)) {
                const int g = beyond[at(c)];
                if (g != none && (beyond[at(p)] == none || nearer(g, beyond[at(p)])))
                    beyond[at(p)] = g;
            }
        }
        return beyond;
    }
    bool nearer(int a, int b) const
    {
        const double da = paths_.distance[at(a)];
        const double db = paths_.distance[at(b)];
        return da < db || (da == db && gauge_at_[at(a)] < gauge_at_[at(b)]);
    }

    std::vector<double> distances(std::span<const int> path) const
    {
        std::vector<double> along;
        for (const int p : path)
            along.push_back(paths_.distance[at(p)]);
        return along;
    }

    // A valued pixel's altitude as an end of a stretch: a gauge's own.
    double end_altitude_m(int p) const
    {
        return gauge_at_[at(p)] != none ? gauge_altitude_[at(gauge_at_[at(p)])] : altitude_m_[at(p)];
    }

    // An arm runs upstream from its lower end to its higher one, stretch by stretch between the
    // gauges on it; its ends keep their altitudes.
    std::optional<AltitudeDecreases> value_arm(const ArmPath& arm)
    {
        const int first = arm.pixels.front();
        const int last = arm.pixels.back();
        const double first_m = end_altitude_m(first);
        const double last_m = end_altitude_m(last);
        const bool reversed = last_m < first_m || (last_m == first_m && paths_.distance[at(last)] < paths_.distance[at(first)]);
        std::vector<int> pixels = arm.pixels;
        std::vector<double> along = arm.along;
        if (reversed) {
            std::reverse(pixels.begin(), pixels.end());
            std::reverse(along.begin(), along.end());
            for (double& a : along)
                a = arm.along.back() - a;
        }
        std::size_t from = 0;
        for (std::size_t k = 1; k < pixels.size(); ++k)
            if (k + 1 == pixels.size() || gauge_at_[at(pixels[k])] != none) {
                const auto span = [&](const auto& all) {
                    return std::span(all).subspan(from, k + 1 - from);
                };
                if (auto fall = stretch(span(pixels), span(along), k + 1 != pixels.size()))
                    return fall;
                from = k;
            }
        return std::nullopt;
    }

    // From path.front(), already valued, to path.back(): a gauge, or an arm's end already valued,
    // which keeps its altitude (write_last false). along: each pixel's distance along the channel.
    std::optional<AltitudeDecreases> stretch(std::span<const int> path, std::span<const double> along, bool write_last)
    {
        const int anchor = path.front();
        const int anchor_gauge = gauge_at_[at(anchor)];
        const int upper = path.back();
        // A stretch runs as the chain walk runs between its two ends: from a gauge's own altitude,
        // not from what the steps before it reached there.
        if (anchor_gauge != none)
            altitude_m_[at(anchor)] = gauge_altitude_[at(anchor_gauge)];
        const double from_m = altitude_m_[at(anchor)];
        const double to_m = end_altitude_m(upper);
        if (to_m < from_m && !input_.allow_decrease) {
            const auto gauge_of = [&](int p) {
                return gauge_at_[at(p)] != none ? std::optional<int>(gauge_at_[at(p)]) : std::nullopt;
            };
            return AltitudeDecreases{gauge_of(anchor), input_.centerline[at(anchor)], from_m,
                                     gauge_of(upper),  input_.centerline[at(upper)],  to_m};
        }
        const std::size_t written = write_last ? path.size() : path.size() - 1;
        if (input_.interpolation == Interpolation::steps) {
            SteppedAltitude running(from_m, to_m, static_cast<int>(path.size()));
            for (std::size_t k = 1; k < written; ++k) {
                running.advance();
                altitude_m_[at(path[k])] = running.current_m();
            }
            return std::nullopt;
        }
        const double from_distance = along.front();
        const double length = along.back() - from_distance;
        for (std::size_t k = 1; k + 1 < path.size(); ++k)
            altitude_m_[at(path[k])] = from_m + (to_m - from_m) * ((along[k] - from_distance) / length);
        if (write_last)
            altitude_m_[at(upper)] = to_m;
        return std::nullopt;
    }

    void hold(int anchor, int child)
    {
        std::vector<int> stack{child};
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            altitude_m_[at(p)] = altitude_m_[at(anchor)];
            for (const int c : tree_.children.of(p))
                stack.push_back(c);
        }
    }

    const NetworkWalkInput& input_;
    const ShortestPaths& paths_;
    const Tree& tree_;
    const std::vector<int>& gauge_at_;
    const std::vector<double>& gauge_altitude_;
    std::vector<double> altitude_m_;
    std::vector<int> gauge_beyond_;
};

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

// A loop around an island inside a branch, met at one place only: two pixels of one branch that
// neighbour each other, neither lying on the way to the other. Its sides run from their fork,
// the two pixels' common ancestor, to each of them. The longest loops come first; each runs along
// a side no gauge lies beyond, and every pixel joins at most one loop.
std::vector<ArmPath> find_loops_in_branches(const CenterlineIndex& index, const Adjacency& steps, const Tree& tree,
                                            int start, const std::vector<int>& parent,
                                            const std::vector<double>& along_branch, const std::vector<int>& junction,
                                            const std::vector<bool>& joined, const Valuation& valuation)
{
    std::vector<std::pair<int, int>> pairs;
    for (int p = 0; p < index.size(); ++p)
        if (junction[at(p)] != none && !joined[at(p)])
            for (const int q : steps.of(p))
                if (q > p && junction[at(q)] == junction[at(p)] && !joined[at(q)] && parent[at(p)] != q &&
                    parent[at(q)] != p)
                    pairs.push_back({p, q});
    if (pairs.empty())
        return {};
    const std::vector<int> fork = common_ancestors(tree, start, pairs);
    struct Loop {
        int p, q, fork;
        double width, length;
    };
    std::vector<Loop> loops;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const auto [p, q] = pairs[k];
        const int f = fork[k];
        const double width = straight_distance(index[p], index[q]);
        const double length = along_branch[at(p)] + width + along_branch[at(q)] - 2.0 * along_branch[at(f)];
        if (f != p && f != q && length >= shortest_island_loop)
            loops.push_back({p, q, f, width, length});
    }
    std::stable_sort(loops.begin(), loops.end(), [](const Loop& a, const Loop& b) { return a.length > b.length; });
    std::vector<bool> taken(joined.size(), false);
    std::vector<ArmPath> arms;
    for (const Loop& loop : loops) {
        if (taken[at(loop.p)] || taken[at(loop.q)])
            continue;
        // The side from the fork to one of the two: nothing where it crosses a gap (two lines
        // side by side across gaps ring no island) or another loop.
        const auto side = [&](int end) {
            std::vector<int> pixels;
            for (int x = end; x != loop.fork; x = parent[at(x)]) {
                if (taken[at(x)] || !eight_neighbours(index[x], index[parent[at(x)]]))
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
            ring.push_back(index[x]);
        for (auto x = q_side.rbegin(); x + 1 != q_side.rend(); ++x)
            ring.push_back(index[*x]);
        if (!rings_an_island(index, ring))
            continue;
        // The side no gauge lies beyond, which was held level with the fork.
        const bool along_p = !valuation.gauge_beyond(p_side[1]);
        if (!along_p && valuation.gauge_beyond(q_side[1]))
            continue;
        const std::vector<int>& pixels = along_p ? p_side : q_side;
        const int to = along_p ? loop.q : loop.p;
        ArmPath arm{pixels, {}, pixels.back(), to, loop.width};
        for (const int x : pixels)
            arm.along.push_back(along_branch[at(x)] - along_branch[at(loop.fork)]);
        arm.pixels.push_back(to);
        arm.along.push_back(arm.along.back() + loop.width);
        for (std::size_t k = 1; k + 1 < arm.pixels.size(); ++k)
            taken[at(arm.pixels[k])] = true;
        arms.push_back(std::move(arm));
    }
    return arms;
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

// The walk over centerline pixels one thread wide, as it is once thick stretches are pared.
std::variant<NetworkWalk, NetworkWalkError> walk_threads(const NetworkWalkInput& input)
{
    std::vector<Gauge> gauges{input.start, input.end};
    gauges.insert(gauges.end(), input.gauges.begin(), input.gauges.end());
    const int gauge_count = static_cast<int>(gauges.size());
    std::vector<double> gauge_altitude;
    for (int g = 0; g < gauge_count; ++g) {
        if (!centimetres_fit(gauges[at(g)].altitude_m) || !level_centimetres_fit(gauges[at(g)].altitude_m))
            return GaugeAltitudeOutOfRange{g};
        gauge_altitude.push_back(gauges[at(g)].altitude_m);
    }
    {
        std::vector<std::pair<LineColumn, int>> places;
        for (int g = 0; g < gauge_count; ++g)
            places.push_back({gauges[at(g)].at, g});
        std::sort(places.begin(), places.end());
        for (std::size_t k = 1; k < places.size(); ++k)
            if (places[k].first == places[k - 1].first)
                return GaugesCoincide{places[k - 1].second, places[k].second};
    }

    const CenterlineIndex index(input.centerline);
    const int n = index.size();
    const auto start = index.find(input.start.at);
    if (!start) {
        // Nothing is reached yet: the nearest pixel is the nearest of the whole centerline.
        const ShortestPaths everywhere{std::vector<double>(at(n), 0.0), {}};
        return off_network(index, everywhere, 0, input.start.at);
    }
    const Adjacency steps = build_steps(index);
    const GapJoins gaps(index, input.max_gap);
    const int start_source[] = {*start};
    ShortestPaths from_start = shortest_paths(index, steps, gaps, start_source);
    std::vector<int> gauge_at(at(n), none);
    for (int g = 0; g < gauge_count; ++g) {
        const auto p = index.find(gauges[at(g)].at);
        if (g == 1 && p && from_start.distance[at(*p)] == not_reached)
            return end_unreachable(index, from_start, input.end.at);
        if (!p || from_start.distance[at(*p)] == not_reached)
            return off_network(index, from_start, g, gauges[at(g)].at);
        gauge_at[at(*p)] = g;
    }
    const int end = *index.find(input.end.at);

    NetworkWalk walk;
    walk.pixels.resize(at(n));
    std::vector<int> route = route_of(from_start, *start, end);
    std::vector<bool> on_route(at(n), false);
    for (const int r : route)
        on_route[at(r)] = true;
    walk.facts.staircase_pixels = take_in_route_corners(index, route, from_start.distance, on_route);
    // A branch meets the route where it comes nearest along the channel.
    ShortestPaths branches = shortest_paths(index, steps, gaps, route);
    walk.facts.staircase_pixels += take_in_branch_corners(index, branches, on_route);
    ShortestPaths paths{std::vector<double>(at(n), not_reached), std::move(branches.parent)};
    for (std::size_t k = 0; k < route.size(); ++k) {
        paths.parent[at(route[k])] = k == 0 ? none : route[k - 1];
        paths.distance[at(route[k])] = from_start.distance[at(route[k])];
    }
    const Tree tree = build_tree(paths, *start);
    std::vector<int> junction(at(n), none);
    for (const int p : tree.order) {
        if (on_route[at(p)])
            continue;
        const int parent = paths.parent[at(p)];
        junction[at(p)] = on_route[at(parent)] ? parent : junction[at(parent)];
        paths.distance[at(p)] = paths.distance[at(junction[at(p)])] + branches.distance[at(p)];
    }
    // Along the branches, before arms make their distances run from one end's to the other's.
    const std::vector<double> branch_distance = paths.distance;
    std::vector<bool> joined = on_route;
    const std::vector<ArmPath> arms =
        find_arms(index, steps, tree, paths.parent, branches.distance, junction, input.max_gap, joined);
    // A side channel's distance maps onto the main channel's between the two places it joins.
    const auto map_along = [&](const ArmPath& arm) {
        const double first = paths.distance[at(arm.pixels.front())];
        const double last = paths.distance[at(arm.pixels.back())];
        for (std::size_t k = 1; k + 1 < arm.pixels.size(); ++k)
            paths.distance[at(arm.pixels[k])] = first + (last - first) * (arm.along[k] / arm.along.back());
    };
    for (const ArmPath& arm : arms)
        map_along(arm);
    if (!arms.empty()) {
        // What hangs from an arm counts along the branch from where it leaves the arm.
        std::vector<int> anchor(at(n), none);
        for (const int p : tree.order) {
            if (joined[at(p)]) {
                anchor[at(p)] = p;
                continue;
            }
            const int from = anchor[at(paths.parent[at(p)])];
            anchor[at(p)] = from;
            paths.distance[at(p)] = paths.distance[at(from)] + (branches.distance[at(p)] - branches.distance[at(from)]);
        }
    }
    for (std::size_t k = 0; k < route.size(); ++k) {
        walk.pixels[at(route[k])].branch = route_branch;
        walk.pixels[at(route[k])].position = static_cast<int>(k);
    }

    Valuation valuation(input, paths, tree, gauge_at, gauge_altitude);
    if (auto fall = valuation.value(route, arms, joined))
        return *fall;
    // An island in a branch: the side of its loop held level runs from the fork to the other side,
    // and what hangs from it counts along the branch from where it leaves it.
    const std::vector<ArmPath> loops = find_loops_in_branches(index, steps, tree, *start, paths.parent,
                                                              branches.distance, junction, joined, valuation);
    for (const ArmPath& loop : loops) {
        valuation.value_loop(loop);
        map_along(loop);
        for (std::size_t k = 1; k + 1 < loop.pixels.size(); ++k) {
            const int from = loop.pixels[k];
            std::vector<int> below;
            for (const int c : tree.children.of(from))
                if (c != loop.pixels[k + 1])
                    below.push_back(c);
            while (!below.empty()) {
                const int p = below.back();
                below.pop_back();
                paths.distance[at(p)] = paths.distance[at(from)] + (branches.distance[at(p)] - branches.distance[at(from)]);
                for (const int c : tree.children.of(p))
                    below.push_back(c);
            }
        }
    }

    // Branches: one for every child off the route, numbered along the route.
    walk.profile = route;
    for (const int r : route) {
        const std::size_t before = walk.facts.branches.size();
        for (const int c : tree.children.of(r)) {
            if (on_route[at(c)])
                continue;
            Branch branch{static_cast<int>(walk.facts.branches.size()) + 1, index[r], paths.distance[at(r)], 0, 0.0};
            const std::size_t first = walk.profile.size();
            walk.profile.push_back(c);
            for (std::size_t k = first; k < walk.profile.size(); ++k) {
                const int p = walk.profile[k];
                const int parent = paths.parent[at(p)];
                walk.pixels[at(p)].branch = branch.id;
                walk.pixels[at(p)].position = on_route[at(parent)] ? 1 : walk.pixels[at(parent)].position + 1;
                branch.length = std::max(branch.length, branch_distance[at(p)] - branch.junction_distance);
                for (const int q : tree.children.of(p))
                    walk.profile.push_back(q);
            }
            branch.pixels = static_cast<int>(walk.profile.size() - first);
            walk.facts.branch_pixels += branch.pixels;
            std::stable_sort(walk.profile.begin() + static_cast<std::ptrdiff_t>(first), walk.profile.end(),
                             [&](int a, int b) { return paths.distance[at(a)] < paths.distance[at(b)]; });
            walk.facts.branches.push_back(branch);
        }
        walk.facts.junctions += walk.facts.branches.size() > before ? 1 : 0;
    }

    for (int p = 0; p < n; ++p) {
        NetworkPixel& pixel = walk.pixels[at(p)];
        pixel.distance = paths.distance[at(p)];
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
        const int parent = paths.parent[at(p)];
        if (parent != none && !eight_neighbours(index[parent], index[p]))
            walk.facts.gaps.push_back({index[parent], index[p], straight_distance(index[parent], index[p])});
    }
    std::stable_sort(walk.facts.gaps.begin(), walk.facts.gaps.end(), [&](const GapBridged& a, const GapBridged& b) {
        return paths.distance[at(*index.find(a.from))] < paths.distance[at(*index.find(b.from))];
    });
    const auto report_arm = [&](const ArmPath& arm) {
        const int first = arm.pixels.front();
        const int last = arm.pixels.back();
        const bool forward = paths.distance[at(first)] <= paths.distance[at(last)];
        const int nearer = forward ? first : last;
        const int farther = forward ? last : first;
        walk.facts.arms.push_back({index[nearer], paths.distance[at(nearer)], index[farther], paths.distance[at(farther)],
                                   static_cast<int>(arm.pixels.size()) - 2, arm.along.back(),
                                   {index[arm.meets_from], index[arm.meets_to], arm.meets_width}});
    };
    for (const ArmPath& arm : arms)
        report_arm(arm);
    for (const ArmPath& loop : loops)
        report_arm(loop);
    walk.facts.route_pixels = static_cast<int>(route.size());
    walk.facts.route_length = paths.distance[at(end)];
    for (int g = 0; g < gauge_count; ++g) {
        const int p = *index.find(gauges[at(g)].at);
        const NetworkPixel& pixel = walk.pixels[at(p)];
        walk.facts.gauges.push_back({g, gauges[at(g)].at, pixel.branch, pixel.position, pixel.distance, gauge_altitude[at(g)]});
    }
    return walk;
}

// A pared centerline: for every pixel, on_thread or the thread pixel it is valued from, and the
// input's gauges where the walk on the threads finds them.
struct ParedCenterline {
    std::vector<int> nearest;
    std::vector<Gauge> gauges;
};

// The route over the whole centerline, its staircase corners taken in; nothing where it does not
// reach the end, which the walk then reports.
std::vector<int> route_over_everything(const NetworkWalkInput& input, const CenterlineIndex& index)
{
    const auto start = index.find(input.start.at);
    const auto end = index.find(input.end.at);
    if (!start || !end)
        return {};
    const int start_source[] = {*start};
    ShortestPaths from_start = shortest_paths(index, build_steps(index), GapJoins(index, input.max_gap), start_source);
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
        index.visit_near(p, 1, [](int) { return 1; }, [&](int q) {
            if (known.insert(q).second)
                seen.push_back(q);
        });
    }
    return none;
}

// A pixel beside the threads that lies nearly as near a second thread (another branch, or the
// route) as its own takes a mean of the two thread pixels' values, each weighted by the other's
// distance, so that two neighbours on either side of where the threads' reaches meet do not step.
// values: every pixel's as its nearest thread pixel has them; branch and position stay.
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
            index.visit_near(q, 1, [](int) { return 1; }, [&](int t) {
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
        index.visit_near(p, 1, [](int) { return 1; }, [&](int q) {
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

// The centerline's thick stretches pared, or nothing where it has none. A gauge on a pixel pared
// away lies on the thread pixel nearest it, or where another gauge lies there already, on the
// nearest thread pixel free; its own pixel is valued from that one.
std::optional<ParedCenterline> pare(const NetworkWalkInput& input)
{
    if (!has_thick_stretches(input.centerline))
        return std::nullopt;
    const CenterlineIndex index(input.centerline);
    // The route stays as it is, the shortest over every pixel: the rest of a thick stretch beside
    // it is pared down to it.
    std::vector<int> kept = route_over_everything(input, index);
    for (const Gauge& end : {input.start, input.end})
        if (const auto p = index.find(end.at))
            kept.push_back(*p);
    ParedCenterline pared{pare_thick_stretches(input.centerline, kept), {}};
    if (std::all_of(pared.nearest.begin(), pared.nearest.end(), [](int p) { return p == on_thread; }))
        return std::nullopt;
    std::set<LineColumn> taken{input.start.at, input.end.at};
    for (const Gauge& g : input.gauges)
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
    return pared;
}

}  // namespace

std::vector<LineColumn> pixels_at_one(Grid<const unsigned char> raster)
{
    std::vector<LineColumn> pixels;
    for (int i = 0; i < raster.lines; ++i)
        for (int j = 0; j < raster.columns; ++j)
            if (raster(i, j) == 1)
                pixels.push_back({i, j});
    return pixels;
}

std::variant<NetworkWalk, NetworkWalkError> walk_network(const NetworkWalkInput& input)
{
    const std::optional<ParedCenterline> pared = pare(input);
    if (!pared)
        return walk_threads(input);
    const int n = static_cast<int>(input.centerline.size());
    std::vector<LineColumn> thread;
    std::vector<int> thread_of(at(n));
    for (int p = 0; p < n; ++p)
        if (pared->nearest[at(p)] == on_thread) {
            thread_of[at(p)] = static_cast<int>(thread.size());
            thread.push_back(input.centerline[at(p)]);
        }
    for (int p = 0; p < n; ++p)
        if (pared->nearest[at(p)] != on_thread)
            thread_of[at(p)] = thread_of[at(pared->nearest[at(p)])];
    NetworkWalkInput on_threads = input;
    on_threads.centerline = thread;
    on_threads.gauges = pared->gauges;
    auto outcome = walk_threads(on_threads);
    if (!std::holds_alternative<NetworkWalk>(outcome))
        return outcome;
    const NetworkWalk& along = std::get<NetworkWalk>(outcome);

    // Every pixel beside a thread takes what its thread pixel has, and follows it in the profile.
    NetworkWalk walk;
    walk.facts = along.facts;
    walk.facts.unreached_pixels = 0;
    walk.facts.unreached_box.reset();
    std::vector<int> beside_first(thread.size() + 1, 0);
    for (int p = 0; p < n; ++p) {
        const NetworkPixel& valued = along.pixels[at(thread_of[at(p)])];
        walk.pixels.push_back(valued);
        walk.pixels.back().gauge = false;
        if (pared->nearest[at(p)] == on_thread)
            continue;
        ++beside_first[at(thread_of[at(p)]) + 1];
        if (valued.altitude_cm)
            ++walk.facts.beside_threads;
    }
    {
        std::vector<bool> gauge_pixel(at(n), false);
        const CenterlineIndex index(input.centerline);
        for (const Gauge& g : {input.start, input.end})
            gauge_pixel[at(*index.find(g.at))] = true;
        for (const Gauge& g : input.gauges)
            gauge_pixel[at(*index.find(g.at))] = true;
        blend_between_threads(index, pared->nearest, gauge_pixel, walk.pixels);
    }
    std::partial_sum(beside_first.begin(), beside_first.end(), beside_first.begin());
    std::vector<int> beside(at(beside_first.back()));
    std::vector<int> filled(beside_first.begin(), beside_first.end() - 1);
    for (int p = 0; p < n; ++p)
        if (pared->nearest[at(p)] != on_thread)
            beside[at(filled[at(thread_of[at(p)])]++)] = p;
    std::vector<int> original;
    for (int p = 0; p < n; ++p)
        if (pared->nearest[at(p)] == on_thread)
            original.push_back(p);
    for (const int t : along.profile) {
        walk.profile.push_back(original[at(t)]);
        for (int b = beside_first[at(t)]; b < beside_first[at(t) + 1]; ++b)
            walk.profile.push_back(beside[at(b)]);
    }
    for (int p = 0; p < n; ++p) {
        if (walk.pixels[at(p)].altitude_cm)
            continue;
        count_unreached(walk.facts, input.centerline[at(p)]);
    }
    // Each gauge where the user put it.
    const CenterlineIndex index(input.centerline);
    std::vector<Gauge> gauges{input.start, input.end};
    gauges.insert(gauges.end(), input.gauges.begin(), input.gauges.end());
    for (std::size_t g = 0; g < gauges.size(); ++g) {
        const int p = *index.find(gauges[g].at);
        walk.pixels[at(p)].gauge = true;
        walk.facts.gauges[g].at = gauges[g].at;
    }
    return walk;
}

}  // namespace talvane
