// Which strips of a river's lines the fill can still change. The fill reaches only the river
// pixels that a chain of pixels it may take links to a known one, so before it starts those are
// counted per strip; each filled layer is taken off the counts, and a strip whose count is zero
// is final: its values are those it will be written with.
#ifndef TALVANE_CORE_PENDING_STRIPS_H
#define TALVANE_CORE_PENDING_STRIPS_H

#include <cstdint>
#include <span>
#include <vector>

#include "compact_river.h"
#include "river_fill.h"

namespace talvane {

class PendingStrips {
public:
    // Strips of strip_lines lines from the top, the last one shorter. Precondition: the known
    // pixels hold their altitudes, and no fill has run yet.
    PendingStrips(const CompactRiver& river, const RiverFillOptions& options, int strip_lines);

    int strip_count() const { return static_cast<int>(pending_.size()); }
    // The strips the fill leaves as they are.
    std::vector<int> final_at_start() const;
    // Takes a filled layer off the counts; appends the strips it made final to now_final.
    void take_layer(std::span<const FilledPixel> layer, std::vector<int>& now_final);
    // Whether every pixel counted has been filled, as it is once the fill is over.
    bool all_final() const;

private:
    std::size_t strip_of(CompactRiver::Position p) const;

    std::uint64_t strip_pixels_;
    std::uint64_t reciprocal_;  // 2^64 / strip_pixels_, nearly
    std::vector<std::uint64_t> pending_;  // per strip: the pixels the fill has still to fill
};

}  // namespace talvane

#endif
