// The centerline's index by line, its 8-neighbour steps and its pieces.
#include "centerline_index.h"

namespace talvane {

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

CenterlineIndex::CenterlineIndex(std::span<const LineColumn> pixels) : pixels_(pixels), slot_(pixels.size())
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

Adjacency build_steps(const CenterlineIndex& index)
{
    Adjacency adjacency;
    adjacency.first.reserve(at(index.size()) + 1);
    adjacency.first.push_back(0);
    for (int p = 0; p < index.size(); ++p) {
        index.visit_neighbours(p, [&](int q) {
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
    for (int p = 0; p < index.size(); ++p)
        piece[at(p)] = pieces.root(p);
    return piece;
}

}  // namespace network

}  // namespace talvane
