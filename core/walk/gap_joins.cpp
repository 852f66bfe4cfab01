// The tree of boxes over the centerline and the bounds that let a search pass over whole boxes.
#include "gap_joins.h"

#include <utility>

namespace talvane::network {

GapJoins::GapJoins(const CenterlineIndex& index, double max_gap) : index_(index), max_gap_(max_gap)
{
    // No two pixels of different pieces lie less than 2 apart.
    if (!(max_gap >= 2.0) || index.size() == 0)
        return;
    piece_ = pieces_of(index);
    members_.resize(at(index.size()));
    std::iota(members_.begin(), members_.end(), 0);
    boxes_.resize(1);
    fill(0, 0, index.size());
}

void GapJoins::fill(int slot, int first, int last)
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

void GapJoins::bound_leaf(int b, const std::vector<double>& distance, const std::vector<int>& parent,
                          Bounds& bounds) const
{
    const Box& box = boxes_[at(b)];
    int farthest = members_[at(box.first)];
    for (int k = box.first; k < box.last; ++k) {
        const int q = members_[at(k)];
        if (distance[at(q)] > distance[at(farthest)])
            farthest = q;
    }
    bounds.farthest[at(b)] = distance[at(farthest)];
    // The farthest pixel's predecessor serves as reference: the box's pixels were most likely
    // reached from near it.
    const int reference = parent[at(farthest)] == none ? farthest : parent[at(farthest)];
    double excess = -not_reached;
    for (int k = box.first; k < box.last; ++k) {
        const int q = members_[at(k)];
        const double width = straight_distance(index_[reference], index_[q]);
        excess = std::max(excess, raised(distance[at(q)] - width, distance[at(q)] + width));
    }
    bounds.excess[at(b)] = excess;
    bounds.reference[at(b)] = reference;
}

void GapJoins::bound_from_halves(int b, Bounds& bounds) const
{
    const int low = boxes_[at(b)].halves;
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
