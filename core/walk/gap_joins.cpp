// The trees of boxes over the centerline and its pieces, the bounds that let a search pass over
// whole boxes, and the lattice lines along a ray.
#include "gap_joins.h"

#include <limits>
#include <numeric>
#include <utility>

namespace talvane::network {

namespace {

// s and t with a s + b t = 1, for a and b with no common divisor.
std::pair<long long, long long> bezout(long long a, long long b)
{
    long long r0 = a, r1 = b, s0 = 1, s1 = 0, t0 = 0, t1 = 1;
    while (r1 != 0) {
        const long long q = r0 / r1;
        r0 = std::exchange(r1, r0 - q * r1);
        s0 = std::exchange(s1, s0 - q * s1);
        t0 = std::exchange(t1, t0 - q * t1);
    }
    return r0 < 0 ? std::pair(-s0, -t0) : std::pair(s0, t0);
}

long long floor_div(long long a, long long b)
{
    const long long q = a / b;
    return q * b != a && (a < 0) != (b < 0) ? q - 1 : q;
}

long long ceil_div(long long a, long long b)
{
    return -floor_div(-a, b);
}

// Narrows [k_low, k_high] to the k for which first + k step lies in [low, high].
void keep_within(long long first, long long step, long long low, long long high, long long& k_low, long long& k_high)
{
    if (step == 0) {
        if (first < low || first > high)
            k_high = k_low - 1;
        return;
    }
    const long long a = step > 0 ? ceil_div(low - first, step) : ceil_div(high - first, step);
    const long long b = step > 0 ? floor_div(high - first, step) : floor_div(low - first, step);
    k_low = std::max(k_low, a);
    k_high = std::min(k_high, b);
}

// The lattice lines are looked along only within a raster of this many lines and columns at most,
// where their products stay exact.
constexpr long long widest_lattice = 1LL << 24;

}  // namespace

int BoxTree::add(std::span<const int> pixels)
{
    const int first = static_cast<int>(members_.size());
    members_.insert(members_.end(), pixels.begin(), pixels.end());
    const int root = size();
    boxes_.resize(boxes_.size() + 1);
    fill(root, first, static_cast<int>(members_.size()));
    return root;
}

void BoxTree::fill(int slot, int first, int last)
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
        box.halves = size();
        boxes_.resize(boxes_.size() + 2);
        fill(box.halves, first, middle);
        fill(box.halves + 1, middle, last);
    }
    boxes_[at(slot)] = box;
}

GapJoins::GapJoins(const CenterlineIndex& index, double max_gap)
    : index_(index), max_gap_(max_gap), tree_(index, piece_)
{
    // No two pixels of different pieces lie less than 2 apart.
    if (!(max_gap >= 2.0) || index.size() == 0)
        return;
    piece_ = pieces_of(index);
    std::vector<int> every(at(index.size()));
    std::iota(every.begin(), every.end(), 0);
    tree_.add(every);
    lowest_ = {tree_[0].lowest_line, tree_[0].lowest_column};
    highest_ = {tree_[0].highest_line, tree_[0].highest_column};
    pieces_ = grouped(index.size(), index.size(), [&](int q) { return piece_[at(q)]; }, [](int q) { return q; });
    piece_tree_.assign(at(index.size()), none);
}

bool GapJoins::within_gap(const Box& box, LineColumn a) const
{
    const auto farther = [](int x, int low, int high) {
        return static_cast<long long>(x) - low > static_cast<long long>(high) - x ? low : high;
    };
    const LineColumn corner{farther(a.line, box.lowest_line, box.highest_line),
                            farther(a.column, box.lowest_column, box.highest_column)};
    return straight_distance(a, corner) <= max_gap_;
}

// Through p, a pixel q can come nearer than o brings it only where the sums' rounding favours p:
// the slack |op| + |pq| - |oq| below 8 u (d_o + |oq|) (u the unit roundoff), since o's offer
// rounds up and p's down by at most 2 u and 3 u. The slack is at least c^2 / (4 |op| |pq| |oq|),
// c the cross product of op and pq, an integer: the few lattice lines along the ray with small c
// hold every such q.
bool GapJoins::in_line_beyond(int o, int p, double d_o, std::vector<int>& pixels) const
{
    pixels.clear();
    if (static_cast<long long>(highest_.line) - lowest_.line > widest_lattice ||
        static_cast<long long>(highest_.column) - lowest_.column > widest_lattice)
        return false;
    const LineColumn from = index_[o];
    const LineColumn a = index_[p];
    const long long ray_line = static_cast<long long>(a.line) - from.line;
    const long long ray_column = static_cast<long long>(a.column) - from.column;
    const long long divisor = std::gcd(ray_line, ray_column);
    const long long step_line = ray_line / divisor;
    const long long step_column = ray_column / divisor;
    const auto [s, t] = bezout(step_line, step_column);

    const double length = straight_distance(from, a);
    const double reach = std::min(max_gap_, straight_distance(lowest_, highest_)) * (1.0 + 1e-12) + 1e-9;
    const double unit_roundoff = std::numeric_limits<double>::epsilon() / 2.0;
    const double slack = 8.0 * unit_roundoff * (d_o + length + reach + 1.0);
    const double cross = std::sqrt(4.0 * length * reach * (length + reach) * slack) * (1.0 + 1e-6) + 1e-9;
    const auto lines = static_cast<long long>(cross / static_cast<double>(divisor));
    const auto step_squared = static_cast<double>(step_line * step_line + step_column * step_column);
    // A search of the whole tree looks at about as many boxes as a ray across the raster meets.
    const long long budget = static_cast<long long>(highest_.line) - lowest_.line + highest_.column - lowest_.column + 64;

    long long places = 0;
    for (long long c = -lines; c <= lines; ++c) {
        // The line's places are first + k step; their distance along the ray from p lies in (0, reach].
        const long long first_line = a.line - c * t;
        const long long first_column = a.column + c * s;
        const double along = static_cast<double>(step_line * (-c * t) + step_column * (c * s));
        long long k_low = static_cast<long long>(std::floor(-along / step_squared)) - 1;
        long long k_high = static_cast<long long>(std::ceil((reach * std::sqrt(step_squared) - along) / step_squared)) + 1;
        keep_within(first_line, step_line, lowest_.line, highest_.line, k_low, k_high);
        keep_within(first_column, step_column, lowest_.column, highest_.column, k_low, k_high);
        if (k_high < k_low)
            continue;
        places += k_high - k_low + 1;
        if (places > budget) {
            pixels.clear();
            return false;
        }
        for (long long k = k_low; k <= k_high; ++k)
            if (const auto q = index_.find({static_cast<int>(first_line + k * step_line),
                                            static_cast<int>(first_column + k * step_column)}))
                pixels.push_back(*q);
    }
    return true;
}

void GapJoins::bound_leaf(int b, const std::vector<double>& distance, const std::vector<int>& parent,
                          Bounds& bounds) const
{
    const Box& box = tree_[b];
    int farthest = tree_.member(box.first);
    for (int k = box.first; k < box.last; ++k) {
        const int q = tree_.member(k);
        if (distance[at(q)] > distance[at(farthest)])
            farthest = q;
    }
    bounds.farthest[at(b)] = distance[at(farthest)];
    // The farthest pixel's predecessor serves as reference: the box's pixels were most likely
    // reached from near it.
    const int reference = parent[at(farthest)] == none ? farthest : parent[at(farthest)];
    double excess = -not_reached;
    for (int k = box.first; k < box.last; ++k) {
        const int q = tree_.member(k);
        const double width = straight_distance(index_[reference], index_[q]);
        excess = std::max(excess, raised(distance[at(q)] - width, distance[at(q)] + width));
    }
    bounds.excess[at(b)] = excess;
    bounds.reference[at(b)] = reference;
}

void GapJoins::bound_from_halves(int b, Bounds& bounds) const
{
    const int low = tree_[b].halves;
    const int high = low + 1;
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

// q lies at most excess + |oq| from the start (o the reference), and through p at least d + |pq|,
// so it is enough that d - excess exceeds the largest |oq| - |pq| over the box. Away from o and p,
// that difference changes by at most |u(q - o) - u(q - p)| per pixel (u the unit vector), which is
// small where o and p lie in nearly the same direction from the box; its change from the centre c
// to q is bounded through u(c - o) and u(c - p), which turn by a chord of at most sqrt(2) r / |c - o|
// and sqrt(2) r / |c - p| over a box of radius r. Generous allowances for rounding keep it a proof:
// pixels near a tie are always looked at one by one.
bool GapJoins::none_nearer_through(const Box& box, double excess, int reference, LineColumn a, double d) const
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

}  // namespace talvane::network
