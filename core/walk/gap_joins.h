// The gaps a centerline pixel may be joined across: to every pixel of another 8-connected piece at
// most max_gap away. There may be as many such pairs as the square of the centerline's pixels, so
// they are never listed; a search asks, pixel by pixel, for those a gap can bring nearer the start.
#ifndef TALVANE_CORE_GAP_JOINS_H
#define TALVANE_CORE_GAP_JOINS_H

#include <vector>

#include "centerline_index.h"

namespace talvane::network {

// The pixels lie in a tree of boxes, each split in two across its longer side, and a pixel taken
// from the queue looks for the pixels it can bring nearer the start, passing over whole every box
// that lies too far away, holds only its own piece, or whose pixels all lie as near the start
// already as a gap from the pixel can bring them.
class GapJoins {
public:
    GapJoins(const CenterlineIndex& index, double max_gap);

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
    void fill(int slot, int first, int last);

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
            for (int k = box.first; k < box.last; ++k) {
                const int q = members_[at(k)];
                if (piece_[at(q)] != piece_[at(p)]) {
                    const double width = straight_distance(a, index_[q]);
                    if (width <= max_gap_)
                        relax(q, width);
                }
            }
            bound_leaf(b, distance, parent, bounds);
            return;
        }
        visit(box.halves, p, d, distance, parent, bounds, relax);
        visit(box.halves + 1, p, d, distance, parent, bounds, relax);
        bound_from_halves(b, bounds);
    }

    // A leaf's bounds from its pixels' distances as they now stand.
    void bound_leaf(int b, const std::vector<double>& distance, const std::vector<int>& parent, Bounds& bounds) const;
    // A box's bounds from its two halves'.
    void bound_from_halves(int b, Bounds& bounds) const;

    // Whether no pixel q of the box can come nearer the start through p, at distance d.
    bool none_nearer_through(const Box& box, double excess, int reference, LineColumn a, double d) const;

    const CenterlineIndex& index_;
    double max_gap_ = 0.0;
    std::vector<int> piece_;    // each pixel's piece
    std::vector<int> members_;  // the pixels, box by box
    std::vector<Box> boxes_;    // the whole centerline's first
};

}  // namespace talvane::network

#endif
