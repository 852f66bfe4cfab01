// The river fill in linear time. A pixel filled in pass k lies k steps from the known pixels and
// takes its mean from the pixels filled in pass k-1 only, so the fill grows one layer at a time
// from the layer before it, and each layer's flag in the centerline raster tells it from the next.
#include "linear_fill.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <vector>

namespace talvane {

namespace {

// An edge pixel that is not known: never filled, never counted.
constexpr unsigned char edge_not_known = 4;

using PixelIndex = std::uint32_t;

// Layers alternate between two flags, so a layer's flag tells it from the one it fills.
unsigned char following_flag(unsigned char layer_flag)
{
    return layer_flag == filled_odd_pass ? filled_even_pass : filled_odd_pass;
}

// Calls visit for every p in [first, last) where bytes[p] is not 0, passing over runs of zeros a
// word at a time: rivers and centerlines cover a small share of a raster.
template <class Visit>
void for_nonzero(const unsigned char* bytes, std::size_t first, std::size_t last, Visit visit)
{
    std::size_t p = first;
    while (p < last) {
        if (p + sizeof(std::uint64_t) <= last) {
            std::uint64_t word;
            std::memcpy(&word, bytes + p, sizeof word);
            if (word == 0) {
                p += sizeof word;
                continue;
            }
        }
        if (bytes[p] != 0)
            visit(p);
        ++p;
    }
}

class Layers {
public:
    Layers(Grid<const unsigned char> mask, Grid<unsigned char> flags, Grid<int> altitude)
        : river_(mask.rows[0]), flag_(flags.rows[0]), altitude_(altitude.rows[0]), lines_(mask.lines),
          columns_(mask.columns),
          offsets_{}
    {
        for (std::size_t n = 0; n < neighbours.size(); ++n)
            offsets_[n] = static_cast<std::ptrdiff_t>(neighbours[n].line_offset) * columns_ + neighbours[n].column_offset;
    }

    // Known at the start: a centerline pixel that holds an altitude.
    void set_known_flags()
    {
        for_nonzero(flag_, 0, pixel_count(), [&](std::size_t p) {
            flag_[p] = flag_[p] == 1 && altitude_[p] != no_value ? known_at_start : not_reached;
        });
    }

    // Pass 1 grows from the known pixels, wherever they lie; one on the raster's edge has
    // neighbours outside it, which are passed over.
    void fill_first_layer(std::vector<PixelIndex>& layer)
    {
        for (int i = 0; i < lines_; ++i) {
            const std::size_t line_start = index(i, 0);
            for_nonzero(flag_, line_start, line_start + static_cast<std::size_t>(columns_), [&](std::size_t p) {
                if (flag_[p] != known_at_start)
                    return;
                const int j = static_cast<int>(p - line_start);
                const bool on_edge = i == 0 || i == lines_ - 1 || j == 0 || j == columns_ - 1;
                for (std::size_t n = 0; n < neighbours.size(); ++n)
                    if (!on_edge || inside(i + neighbours[n].line_offset, j + neighbours[n].column_offset))
                        grow_into(neighbour(p, offsets_[n]), known_at_start, filled_odd_pass, layer);
            });
        }
    }

    // Edge pixels are never filled; marking those that are not known keeps them out of every
    // layer, so a layer's neighbours need no test of where they lie.
    void mark_edges(unsigned char from, unsigned char to)
    {
        const auto mark = [&](std::size_t p) {
            if (flag_[p] == from)
                flag_[p] = to;
        };
        for (int j = 0; j < columns_; ++j) {
            mark(index(0, j));
            mark(index(lines_ - 1, j));
        }
        for (int i = 1; i < lines_ - 1; ++i) {
            mark(index(i, 0));
            mark(index(i, columns_ - 1));
        }
    }

    void fill_next_layer(const std::vector<PixelIndex>& layer, unsigned char layer_flag, std::vector<PixelIndex>& next)
    {
        const unsigned char next_flag = following_flag(layer_flag);
        for (const PixelIndex p : layer)
            for (const std::ptrdiff_t offset : offsets_)
                grow_into(neighbour(p, offset), layer_flag, next_flag, next);
    }

private:
    std::size_t pixel_count() const
    {
        return static_cast<std::size_t>(lines_) * static_cast<std::size_t>(columns_);
    }
    std::size_t index(int i, int j) const
    {
        return static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(j);
    }
    static std::size_t neighbour(std::size_t p, std::ptrdiff_t offset)
    {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(p) + offset);
    }
    bool inside(int i, int j) const { return i >= 0 && i < lines_ && j >= 0 && j < columns_; }

    // A river pixel not yet reached, beside a pixel flagged source_flag, is in the next layer.
    void grow_into(std::size_t q, unsigned char source_flag, unsigned char own_flag, std::vector<PixelIndex>& next)
    {
        if (flag_[q] != not_reached || river_[q] != 1)
            return;
        fill_from(q, source_flag, own_flag);
        next.push_back(static_cast<PixelIndex>(q));
    }

    // The truncated mean of the neighbours flagged source_flag; the sum of at most eight 32-bit
    // values is exact in 64 bits and integer division truncates toward zero.
    void fill_from(std::size_t p, unsigned char source_flag, unsigned char own_flag)
    {
        std::int64_t sum_cm = 0;
        int count = 0;
        // Without branches: which neighbours count cannot be foreseen.
        for (const std::ptrdiff_t offset : offsets_) {
            const std::size_t q = neighbour(p, offset);
            const bool counted = flag_[q] == source_flag;
            count += counted;
            sum_cm += counted ? altitude_[q] : 0;
        }
        assert(count > 0);
        altitude_[p] = static_cast<int>(sum_cm / count);
        flag_[p] = own_flag;
    }

    const unsigned char* river_;
    unsigned char* flag_;
    int* altitude_;
    int lines_;
    int columns_;
    std::ptrdiff_t offsets_[8];
};

bool is_contiguous(const auto& grid)
{
    for (int i = 0; i < grid.lines; ++i)
        if (grid.rows[i] != grid.rows[0] + static_cast<std::ptrdiff_t>(i) * grid.columns)
            return false;
    return true;
}

}  // namespace

LinearFillOutcome fill_linear(Grid<const unsigned char> mask, Grid<unsigned char> centerline, Grid<int> altitude,
                              const FillProgress& progress)
{
    LinearFillOutcome outcome;
    if (mask.lines <= 0 || mask.columns <= 0)
        return outcome;
    assert(centerline.lines == mask.lines && altitude.lines == mask.lines);
    assert(centerline.columns == mask.columns && altitude.columns == mask.columns);
    assert(is_contiguous(mask) && is_contiguous(centerline) && is_contiguous(altitude));

    Layers layers(mask, centerline, altitude);
    layers.set_known_flags();
    if (mask.lines < 3 || mask.columns < 3)
        return outcome;

    std::vector<PixelIndex> layer;
    std::vector<PixelIndex> next;
    layers.mark_edges(not_reached, edge_not_known);
    layers.fill_first_layer(layer);
    unsigned char layer_flag = filled_odd_pass;
    while (!layer.empty()) {
        ++outcome.passes;
        outcome.filled += static_cast<std::int64_t>(layer.size());
        if (progress)
            progress(outcome.filled);
        next.clear();
        layers.fill_next_layer(layer, layer_flag, next);
        layer.swap(next);
        layer_flag = following_flag(layer_flag);
    }
    layers.mark_edges(edge_not_known, not_reached);
    return outcome;
}

}  // namespace talvane
