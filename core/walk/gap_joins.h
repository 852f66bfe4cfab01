// The gaps a centerline pixel may be joined across: to every pixel of another 8-connected piece at
// most max_gap away. There may be as many such pairs as the square of the centerline's pixels, so
// they are never listed; a search asks, pixel by pixel, for those a gap can bring nearer the start.
#ifndef TALVANE_CORE_GAP_JOINS_H
#define TALVANE_CORE_GAP_JOINS_H

#include <span>
#include <vector>

#include "centerline_index.h"

namespace talvane::network {

// Pixels in a tree of boxes, each split in two across its longer side down to a few pixels; a box
// knows the piece all its pixels belong to, if one. It may hold several trees, each added whole.
class BoxTree {
public:
    struct Box {
        int first = 0;  // member(first) to member(last - 1) lie in it
        int last = 0;
        int lowest_line = 0, highest_line = 0, lowest_column = 0, highest_column = 0;
        int piece = none;   // the piece all its pixels belong to, or none
        int halves = none;  // its two halves, at halves and halves + 1; none for a leaf
    };

    // piece: each pixel's piece.
    BoxTree(const CenterlineIndex& index, const std::vector<int>& piece) : index_(index), piece_(piece) {}

    // Adds a tree over the pixels; returns its root.
    int add(std::span<const int> pixels);

    int size() const { return static_cast<int>(boxes_.size()); }
    const Box& operator[](int b) const { return boxes_[at(b)]; }
    int member(int k) const { return members_[at(k)]; }

    // The point of the box nearest a.
    static LineColumn nearest(const Box& box, LineColumn a)
    {
        return {std::clamp(a.line, box.lowest_line, box.highest_line),
                std::clamp(a.column, box.lowest_column, box.highest_column)};
    }

private:
    static constexpr int box_pixels = 16;

    // Makes boxes_[slot] the box of members_[first, last), and its halves after it.
    void fill(int slot, int first, int last);

    const CenterlineIndex& index_;
    const std::vector<int>& piece_;
    std::vector<int> members_;  // the pixels box by box
    std::vector<Box> boxes_;
};

// The pixels lie in a tree of boxes, each split in two across its longer side, and a pixel taken
// from the queue looks for the pixels it can bring nearer the start, passing over whole every box
// that lies too far away, holds only its own piece, or whose pixels all lie as near the start
// already as a gap from the pixel can bring them.
//
// A pixel reached across a gap from its parent can bring nearer only what its parent could not
// reach, or what lies so nearly in line beyond it that the rounding of the sums may favour it:
// everything else its parent has offered already for less. So, where the gap is wide, it looks
// into the boxes that reach past its parent's gap, into its parent's own piece, and at the few
// pixels of the lattice lines along the ray from its parent through it; where that ray holds more
// places than a search of the whole tree would cost, it searches the whole tree.
class GapJoins {
public:
    GapJoins(const CenterlineIndex& index, double max_gap);
    GapJoins(const GapJoins&) = delete;  // its tree holds on to its pieces
    GapJoins& operator=(const GapJoins&) = delete;

    bool any() const { return tree_.size() > 0; }
    double max_gap() const { return max_gap_; }
    // Each pixel's piece; only where any().
    const std::vector<int>& pieces() const { return piece_; }

    // What one search knows of each box's pixels, from when it last looked into the box: their
    // distances from the start only fall, so it still holds.
    struct Bounds {
        explicit Bounds(const GapJoins& joins)
            : farthest(at(joins.tree_.size()), not_reached), excess(at(joins.tree_.size()), not_reached),
              reference(at(joins.tree_.size()), none)
        {
        }
        std::vector<double> farthest;  // at least the largest distance of its pixels
        // Every pixel's distance is at most excess plus its straight distance to the reference pixel.
        std::vector<double> excess;
        std::vector<int> reference;
        std::vector<int> in_line;  // the pixels in line beyond the one searched from, reused

        // Room for the boxes of trees built since.
        void cover(int boxes)
        {
            farthest.resize(at(boxes), not_reached);
            excess.resize(at(boxes), not_reached);
            reference.resize(at(boxes), none);
        }
    };

    // Calls relax(q, width) for every pixel q across a gap from p whose distance from the start
    // might fall below distance[q] through p, p being at distance d; parent is each pixel's
    // predecessor on its path from the start. Not for two searches at once: a piece's tree is
    // built the first time a search needs it.
    template <class Relax>
    void join_from(int p, double d, const std::vector<double>& distance, const std::vector<int>& parent,
                   Bounds& bounds, const Relax& relax)
    {
        // A source has no parent; across a narrow gap its parent passes over few boxes; along a
        // piece, where every pixel is its neighbour's child, the ray is long and the search of the
        // tree passes over the piece whole. Each of them searches the whole tree.
        const int o = parent[at(p)];
        if (o == none || max_gap_ < narrow_gap || piece_[at(o)] == piece_[at(p)] ||
            !in_line_beyond(o, p, distance[at(o)], bounds.in_line)) {
            visit(0, p, d, none, distance, parent, bounds, relax);
            return;
        }
        visit(0, p, d, o, distance, parent, bounds, relax);
        join_to_piece(piece_[at(o)], p, d, distance, parent, bounds, relax);
        const LineColumn a = index_[p];
        for (const int q : bounds.in_line)
            if (piece_[at(q)] != piece_[at(p)]) {
                const double width = straight_distance(a, index_[q]);
                if (width <= max_gap_)
                    relax(q, width);
            }
    }

private:
    using Box = BoxTree::Box;

    // Below this gap, a search of the tree from a pixel meets few boxes its parent could pass over.
    static constexpr double narrow_gap = 32.0;

    // Calls relax for the pixels of the piece a gap from p may bring nearer the start, in the
    // piece's own tree. A piece of one pixel, settled before any pixel it reached looks at it,
    // never comes nearer.
    template <class Relax>
    void join_to_piece(int piece, int p, double d, const std::vector<double>& distance, const std::vector<int>& parent,
                       Bounds& bounds, const Relax& relax)
    {
        if (pieces_.of(piece).size() < 2)
            return;
        if (piece_tree_[at(piece)] == none) {
            piece_tree_[at(piece)] = tree_.add(pieces_.of(piece));
            bounds.cover(tree_.size());
        }
        visit(piece_tree_[at(piece)], p, d, none, distance, parent, bounds, relax);
    }

    // The pixels of the lattice lines along the ray from o through p, beyond p and within the
    // gap, that lie so nearly in line that the rounding of the sums may bring one nearer through p
    // than through o, o at distance d_o: false, and nothing, where they are more than a search of
    // the whole tree would cost.
    bool in_line_beyond(int o, int p, double d_o, std::vector<int>& pixels) const;
    // Whether every pixel of the box lies within the gap of a.
    bool within_gap(const Box& box, LineColumn a) const;

    // A bound computed in floating point, raised past what its rounding could have lowered it by.
    static double raised(double bound, double magnitude) { return bound + 1e-12 * (magnitude + 1.0); }

    // parent_of_p: p's parent, whose offers pass over every box within its gap, or none.
    template <class Relax>
    void visit(int b, int p, double d, int parent_of_p, const std::vector<double>& distance,
               const std::vector<int>& parent, Bounds& bounds, const Relax& relax) const
    {
        const Box& box = tree_[b];
        if (parent_of_p != none && within_gap(box, index_[parent_of_p]))
            return;
        const LineColumn a = index_[p];
        const LineColumn nearest = BoxTree::nearest(box, a);
        // Every pixel of the box lies at least this far from p, in the rounding of straight_distance
        // too, and none comes nearer the start through p than d + nearest_width.
        const double nearest_width = straight_distance(a, nearest);
        if (nearest_width > max_gap_ || box.piece == piece_[at(p)] || d + nearest_width >= bounds.farthest[at(b)] ||
            none_nearer_through(box, bounds.excess[at(b)], bounds.reference[at(b)], a, d))
            return;
        if (box.halves == none) {
            for (int k = box.first; k < box.last; ++k) {
                const int q = tree_.member(k);
                if (piece_[at(q)] != piece_[at(p)]) {
                    const double width = straight_distance(a, index_[q]);
                    if (width <= max_gap_)
                        relax(q, width);
                }
            }
            bound_leaf(b, distance, parent, bounds);
            return;
        }
        visit(box.halves, p, d, parent_of_p, distance, parent, bounds, relax);
        visit(box.halves + 1, p, d, parent_of_p, distance, parent, bounds, relax);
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
    std::vector<int> piece_;       // each pixel's piece
    Adjacency pieces_;             // each piece's pixels
    BoxTree tree_;                 // the whole centerline's tree at 0, then pieces' as they are needed
    std::vector<int> piece_tree_;  // for a piece, the root of its own tree, or none
    LineColumn lowest_, highest_;  // the lowest and highest line and column of any pixel
};

}  // namespace talvane::network

#endif
