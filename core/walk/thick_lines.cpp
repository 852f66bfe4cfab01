// Paring a thick stretch: its pixels on the border are taken away one by one, side after side,
// each only where that leaves the pieces, loops and ends of the centerline as they were, until
// none can go; each pixel taken away is then valued from the thread pixel nearest it.
#include "thick_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace talvane {

namespace {

using network::at;
using network::CenterlineIndex;
using network::none;

constexpr int touching_squares = 3;  // squares of 2 x 2 pixels that make a stretch thick
constexpr int side_reach = 3;        // lines or columns from a thread to the farthest pixel beside it

// The 8 neighbours going round a pixel: east, north-east, north, north-west, west, south-west,
// south, south-east.
constexpr int around_line[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int around_column[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// The four sides a border pixel is taken away from in turn: north, south, west, east.
constexpr int sides[4] = {2, 6, 4, 0};

// For every pixel, the pixel below it, or none: each line is merged with the next in one pass.
std::vector<int> pixels_below(std::span<const LineColumn> pixels)
{
    const int n = static_cast<int>(pixels.size());
    std::vector<int> below(at(n), none);
    int next_line = 0;  // where the line after the current one begins
    for (int p = 0, q = 0; p < n; ++p) {
        const LineColumn a = pixels[at(p)];
        if (p == 0 || pixels[at(p - 1)].line != a.line) {
            next_line = p;
            while (next_line < n && pixels[at(next_line)].line == a.line)
                ++next_line;
            q = next_line;
        }
        while (q < n && pixels[at(q)].line == a.line + 1 && pixels[at(q)].column < a.column)
            ++q;
        if (q < n && pixels[at(q)] == LineColumn{a.line + 1, a.column})
            below[at(p)] = q;
    }
    return below;
}

// Marks the pixels of every 2 x 2 square that touches at least two others, directly or through
// squares between.
std::vector<bool> thick_pixels(std::span<const LineColumn> pixels)
{
    const int n = static_cast<int>(pixels.size());
    const std::vector<int> below = pixels_below(pixels);
    const auto right = [&](int p) {
        return p != none && p + 1 < n && pixels[at(p + 1)] == LineColumn{pixels[at(p)].line, pixels[at(p)].column + 1}
                   ? p + 1
                   : none;
    };
    // A square is named by its upper left pixel.
    std::vector<int> square(at(n), none);
    std::vector<int> corners;
    for (int p = 0; p < n; ++p)
        if (right(p) != none && right(below[at(p)]) != none) {
            square[at(p)] = static_cast<int>(corners.size());
            corners.push_back(p);
        }
    std::vector<bool> thick(at(n), false);
    if (corners.size() < touching_squares)
        return thick;
    network::Pieces touching(static_cast<int>(corners.size()));
    for (std::size_t s = 0; s < corners.size(); ++s) {
        const int p = corners[s];
        const int down = below[at(p)];
        // The squares that touch it: east, and south-west, south and south-east on the next line.
        const int down_left = down != none && down > 0 && pixels[at(down - 1)] == LineColumn{pixels[at(down)].line, pixels[at(down)].column - 1}
                                  ? down - 1
                                  : none;
        for (const int q : {right(p), down_left, down, right(down)})
            if (q != none && square[at(q)] != none)
                touching.join(square[at(q)], static_cast<int>(s));
    }
    std::vector<int> size(corners.size(), 0);
    for (std::size_t s = 0; s < corners.size(); ++s)
        ++size[at(touching.root(static_cast<int>(s)))];
    for (std::size_t s = 0; s < corners.size(); ++s)
        if (size[at(touching.root(static_cast<int>(s)))] >= touching_squares) {
            const int p = corners[s];
            for (const int q : {p, p + 1, below[at(p)], below[at(p)] + 1})
                thick[at(q)] = true;
        }
    return thick;
}

// The thick pixels of a centerline, taken away step by step.
class Paring {
public:
    Paring(std::span<const LineColumn> centerline, std::vector<bool> thick, std::span<const int> kept)
        : centerline_(centerline), index_(centerline), thick_(std::move(thick)), slot_(centerline.size(), none),
          present_(centerline.size(), true), stays_(centerline.size(), false)
    {
        for (int p = 0; p < index_.size(); ++p)
            if (thick_[at(p)])
                candidates_.push_back(p);
        // The neighbours of every thick pixel, going round it.
        for (const int p : candidates_) {
            slot_[at(p)] = static_cast<int>(ring_.size() / 8);
            const LineColumn a = centerline[at(p)];
            for (int k = 0; k < 8; ++k)
                ring_.push_back(find({a.line + around_line[k], a.column + around_column[k]}));
        }
        for (const int p : kept)
            stays_[at(p)] = true;
    }

    // Layer by layer inward from the stretch's rim, so that the thread runs along its middle.
    void peel_layers();
    // Then again wherever a pixel's neighbours changed, until none can go.
    void peel_until_none_can_go();
    // A side thread left beside another, from a corner of the stretch to where it joins the
    // thread, goes too: a spur of the thread whose every pixel lies beside the rest of it.
    void drop_spurs();
    // For every pixel, on_thread or the thread pixel nearest it along the centerline.
    std::vector<int> nearest_thread_pixels() const;

private:
    int find(LineColumn p) const { return index_.find(p).value_or(none); }
    int neighbour(int p, int k) const { return ring_[at(8 * slot_[at(p)] + k)]; }
    bool is_present(int p, int k) const
    {
        const int q = neighbour(p, k);
        return q != none && present_[at(q)];
    }
    int present_around(int p) const
    {
        int count = 0;
        for (int k = 0; k < 8; ++k)
            count += is_present(p, k) ? 1 : 0;
        return count;
    }
    // A pixel may go where it has two neighbours or more (it is no end) and they make one piece
    // around it, with at least one of its four sides open (it is no hole's rim): the connectivity
    // number of 8-neighbour pieces is 1.
    bool may_go(int p) const
    {
        int crossings = 0;
        for (int k = 0; k < 8; k += 2)
            if (!is_present(p, k) && (is_present(p, k + 1) || is_present(p, (k + 2) % 8)))
                ++crossings;
        return present_around(p) >= 2 && crossings == 1;
    }
    void take_away(std::span<const int> pixels)
    {
        for (const int side : sides)
            for (const int p : pixels)
                if (present_[at(p)] && !stays_[at(p)] && !is_present(p, side) && may_go(p)) {
                    present_[at(p)] = false;
                    gone_.push_back(p);
                }
    }
    // The spur from a thread's end, up to where the thread holds a pixel with more than two neighbours.
    std::vector<int> spur_from(int end, std::vector<int>& in_spur) const;

    std::span<const LineColumn> centerline_;
    CenterlineIndex index_;
    std::vector<bool> thick_;
    std::vector<int> candidates_;  // thick pixels, in raster order
    std::vector<int> slot_;        // each thick pixel's place in ring_, by eights
    std::vector<int> ring_;
    std::vector<bool> present_;
    std::vector<bool> stays_;
    std::vector<int> gone_;  // in the order they were taken away
};

void Paring::peel_layers()
{
    std::vector<int> depth(centerline_.size(), 0);
    std::vector<int> by_depth;
    for (const int p : candidates_)
        for (int k = 0; k < 8; k += 2)
            if (neighbour(p, k) == none && depth[at(p)] == 0) {
                depth[at(p)] = 1;
                by_depth.push_back(p);
            }
    for (std::size_t k = 0; k < by_depth.size(); ++k)
        for (int side = 0; side < 8; side += 2) {
            const int q = neighbour(by_depth[k], side);
            if (q != none && thick_[at(q)] && depth[at(q)] == 0) {
                depth[at(q)] = depth[at(by_depth[k])] + 1;
                by_depth.push_back(q);
            }
        }
    for (std::size_t first = 0, last = 0; first < by_depth.size(); first = last) {
        while (last < by_depth.size() && depth[at(by_depth[last])] == depth[at(by_depth[first])])
            ++last;
        std::sort(by_depth.begin() + static_cast<std::ptrdiff_t>(first), by_depth.begin() + static_cast<std::ptrdiff_t>(last));
        take_away(std::span(by_depth).subspan(first, last - first));
    }
}

void Paring::peel_until_none_can_go()
{
    std::vector<int> looked(centerline_.size(), -1);
    std::vector<int> candidates = candidates_;
    for (int round = 0; !candidates.empty(); ++round) {
        const std::size_t before = gone_.size();
        if (round > 0)
            take_away(candidates);
        // Only a pixel whose neighbours changed may go in the next round.
        std::vector<int> next;
        for (std::size_t g = round > 0 ? before : 0; g < gone_.size(); ++g)
            for (int k = 0; k < 8; ++k) {
                const int q = neighbour(gone_[g], k);
                if (q != none && present_[at(q)] && thick_[at(q)] && looked[at(q)] != round) {
                    looked[at(q)] = round;
                    next.push_back(q);
                }
            }
        std::sort(next.begin(), next.end());
        candidates = std::move(next);
    }
}

std::vector<int> Paring::spur_from(int end, std::vector<int>& in_spur) const
{
    std::vector<int> spur{end};
    in_spur[at(end)] = end;
    for (bool going = true; going;) {
        going = false;
        for (int k = 0; k < 8 && !going; ++k) {
            const int q = neighbour(spur.back(), k);
            if (q == none || !present_[at(q)] || in_spur[at(q)] == end)
                continue;
            if (slot_[at(q)] != none && !stays_[at(q)] && present_around(q) == 2) {
                spur.push_back(q);
                in_spur[at(q)] = end;
                going = true;
            }
        }
    }
    return spur;
}

void Paring::drop_spurs()
{
    std::vector<int> in_spur(centerline_.size(), none);
    for (const int end : candidates_) {
        if (!present_[at(end)] || stays_[at(end)] || present_around(end) != 1)
            continue;
        const std::vector<int> spur = spur_from(end, in_spur);
        const auto beside_the_rest = [&](int p) {
            const LineColumn a = centerline_[at(p)];
            for (int dl = -side_reach; dl <= side_reach; ++dl)
                for (int dc = -side_reach; dc <= side_reach; ++dc) {
                    const int q = find({a.line + dl, a.column + dc});
                    if (q != none && present_[at(q)] && in_spur[at(q)] != end)
                        return true;
                }
            return false;
        };
        if (std::all_of(spur.begin(), spur.end(), beside_the_rest))
            for (const int p : spur) {
                present_[at(p)] = false;
                gone_.push_back(p);
            }
    }
}

std::vector<int> Paring::nearest_thread_pixels() const
{
    std::vector<int> nearest(centerline_.size(), on_thread);
    std::vector<double> distance(centerline_.size(), std::numeric_limits<double>::infinity());
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    const auto step = [](int k) { return k % 2 == 0 ? 1.0 : std::sqrt(2.0); };
    for (const int g : gone_) {
        for (int k = 0; k < 8; ++k) {
            const int q = neighbour(g, k);
            if (q != none && present_[at(q)] && step(k) < distance[at(g)]) {
                distance[at(g)] = step(k);
                nearest[at(g)] = q;
            }
        }
        if (nearest[at(g)] != on_thread)
            queue.push({distance[at(g)], g});
    }
    while (!queue.empty()) {
        const auto [d, p] = queue.top();
        queue.pop();
        if (d > distance[at(p)])
            continue;
        for (int k = 0; k < 8; ++k) {
            const int q = neighbour(p, k);
            const double via = d + step(k);
            if (q != none && !present_[at(q)] && via < distance[at(q)]) {
                distance[at(q)] = via;
                nearest[at(q)] = nearest[at(p)];
                queue.push({via, q});
            }
        }
    }
    return nearest;
}

}  // namespace

bool has_thick_stretches(std::span<const LineColumn> centerline)
{
    const std::vector<bool> thick = thick_pixels(centerline);
    return std::find(thick.begin(), thick.end(), true) != thick.end();
}

std::vector<int> pare_thick_stretches(std::span<const LineColumn> centerline, std::span<const int> kept)
{
    std::vector<bool> thick = thick_pixels(centerline);
    if (std::find(thick.begin(), thick.end(), true) == thick.end())
        return std::vector<int>(centerline.size(), on_thread);
    Paring paring(centerline, std::move(thick), kept);
    paring.peel_layers();
    paring.peel_until_none_can_go();
    paring.drop_spurs();
    return paring.nearest_thread_pixels();
}

}  // namespace talvane
