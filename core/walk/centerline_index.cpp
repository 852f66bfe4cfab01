// The centerline's index by line, its 8-neighbour steps and its pieces.
#include "centerline_index.h"

namespace talvane {

// Gathers a raster's pixels of value 1 and builds over them the line index, the neighbour steps
// and the piece names. The line-by-line scan yields the sorted order from which the constructor
// cuts one run per line, and the neighbour visits search those runs.
std::vector<LineColumn> pixels_at_one(Grid<const unsigned char> raster)
{
    std::vector<LineColumn> pixels;
    for (int i = 0; i < raster.lines; ++i)
        for (int j = 0; j < raster.columns; ++j)
            if (raster(i, j) == 1)
                pixels.push_back({i, j});
    return pixels;
}

namespace network {

// Keeps a view of the pixels, not a copy, so they must outlive the index.
CenterlineIndex::CenterlineIndex(std::span<const LineColumn> pixels) : pixels_(pixels), slot_(pixels.size())
{
    for (std::size_t p = 0; p < pixels.size(); ++p) {
        if (lines_.empty() || lines_.back() != pixels[p].line) {
            lines_.push_back(pixels[p].line);
            starts_.push_back(static_cast<int>(p));
        }
        slot_[p] = static_cast<int>(lines_.size()) - 1;
    }
    // Closes the last run, so that starts_[slot + 1] exists for every slot.
    starts_.push_back(static_cast<int>(pixels.size()));
    if (lines_.empty())
        return;
    const long long spread = static_cast<long long>(lines_.back()) - lines_.front() + 1;
    // For 100 pixels, a spread above 1424 lines leaves line_slots_ empty, and slot_of_line
    // searches lines_ instead.
    if (spread > 4 * static_cast<long long>(pixels.size()) + 1024)
        return;
    line_slots_.assign(static_cast<std::size_t>(spread), none);
    for (std::size_t s = 0; s < lines_.size(); ++s)
        line_slots_[static_cast<std::size_t>(lines_[s] - lines_.front())] = static_cast<int>(s);
}

Adjacency build_steps(const CenterlineIndex& index)
{
    Adjacency adjacency;
    adjacency.first.reserve(at(index.size()) + 1);
    adjacency.first.push_back(0);
    for (int p = 0; p < index.size(); ++p) {
        index.visit_neighbours(p, [&](int q) {
            // The visit includes p itself, which is no step.
            if (q != p)
                adjacency.others.push_back(q);
        });
        adjacency.first.push_back(static_cast<int>(adjacency.others.size()));
    }
    return adjacency;
}

std::vector<int> pieces_of(const CenterlineIndex& index)
{
    Pieces pieces(index.size());
    for (int p = 0; p < index.size(); ++p)
        index.visit_neighbours(p, [&](int q) { pieces.join(p, q); });
    std::vector<int> piece(at(index.size()));
    // Roots are read after all joins, since a later join can put a root under another.
    for (int p = 0; p < index.size(); ++p)
        piece[at(p)] = pieces.root(p);
    return piece;
}

}  // namespace network

}  // namespace talvane
