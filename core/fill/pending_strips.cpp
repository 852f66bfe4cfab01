// The pixels the fill will reach, found without filling: the pixels it may take, in runs along
// each line; runs that touch one another across lines (8-neighbours) joined into groups; the
// groups that hold or touch a known pixel are those the fill reaches, every pixel of them but the
// known ones.
#include "pending_strips.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <numeric>

namespace talvane {

namespace {

struct Run {
    int line;
    int first_column;
    int last_column;
};

// Groups of runs, each run's group found through its parents.
class RunGroups {
public:
    explicit RunGroups(std::size_t runs) : parent_(runs) { std::iota(parent_.begin(), parent_.end(), std::size_t{0}); }

    std::size_t group(std::size_t run)
    {
        while (parent_[run] != run) {
            parent_[run] = parent_[parent_[run]];  // halves the way for the next search
            run = parent_[run];
        }
        return run;
    }
    void join(std::size_t a, std::size_t b)
    {
        a = group(a);
        b = group(b);
        if (a != b)
            parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> parent_;
};

// The runs of pixels the fill may take, line after line; line_runs[i] is the first run of line i.
struct TakeableRuns {
    std::vector<Run> runs;
    std::vector<std::size_t> line_runs;

    // The runs of line that reach into columns [first_column, last_column].
    std::span<const Run> touching(int line, int first_column, int last_column) const
    {
        const auto begin = runs.begin() + static_cast<std::ptrdiff_t>(line_runs[static_cast<std::size_t>(line)]);
        const auto end = runs.begin() + static_cast<std::ptrdiff_t>(line_runs[static_cast<std::size_t>(line) + 1]);
        const auto from =
            std::partition_point(begin, end, [&](const Run& r) { return r.last_column < first_column; });
        const auto to = std::partition_point(from, end, [&](const Run& r) { return r.first_column <= last_column; });
        return {from, to};
    }
    std::size_t index(const Run& run) const { return static_cast<std::size_t>(&run - runs.data()); }
};

TakeableRuns takeable_runs(const CompactRiver& river, std::uint8_t takeable_mask)
{
    TakeableRuns found;
    const auto flags = river.flags();
    const auto takeable = [&](std::size_t k) { return (flags[k] & takeable_mask) == CompactRiver::river; };
    // Eight flags at once while all eight are takeable, as nearly all are.
    constexpr std::uint64_t each_byte = 0x0101010101010101;
    const auto eight_takeable = [&](std::size_t k) {
        std::uint64_t eight;
        std::memcpy(&eight, &flags[k], sizeof eight);
        return (eight & each_byte * takeable_mask) == each_byte * CompactRiver::river;
    };
    found.line_runs.reserve(static_cast<std::size_t>(river.lines()) + 1);
    for (int line = 0; line < river.lines(); ++line) {
        found.line_runs.push_back(found.runs.size());
        const CompactRiver::Position base = river.position(line, 0);
        // A run of held pixels holds runs of takeable ones, between those that are not.
        river.for_each_held_run(line, [&](CompactRiver::Position p, std::size_t k, std::size_t length) {
            const auto column = static_cast<int>(p - base);
            for (std::size_t i = 0; i < length;) {
                while (i < length && !takeable(k + i))
                    ++i;
                const std::size_t from = i;
                while (i + 8 <= length && eight_takeable(k + i))
                    i += 8;
                while (i < length && takeable(k + i))
                    ++i;
                if (i > from)
                    found.runs.push_back(
                        {line, column + static_cast<int>(from), column + static_cast<int>(i) - 1});
            }
        });
    }
    found.line_runs.push_back(found.runs.size());
    return found;
}

}  // namespace

PendingStrips::PendingStrips(const CompactRiver& river, const RiverFillOptions& options, int strip_lines)
    : strip_pixels_(static_cast<std::uint64_t>(strip_lines) * static_cast<std::uint64_t>(river.columns())),
      reciprocal_(~std::uint64_t{0} / strip_pixels_),
      pending_(static_cast<std::size_t>((river.lines() + strip_lines - 1) / strip_lines), 0)
{
    // The known pixels are taken in the runs too: a group joined through one is reached all the same.
    const auto takeable_mask =
        static_cast<std::uint8_t>(CompactRiver::river | (options.fill_edges ? 0 : CompactRiver::on_edge));
    const TakeableRuns takeable = takeable_runs(river, takeable_mask);
    const std::vector<Run>& runs = takeable.runs;
    RunGroups groups(runs.size());
    for (int line = 1; line < river.lines(); ++line) {
        const auto lines_runs = takeable.touching(line, 0, river.columns() - 1);
        for (const Run& below : lines_runs)
            for (const Run& above : takeable.touching(line - 1, below.first_column - 1, below.last_column + 1))
                groups.join(takeable.index(above), takeable.index(below));
    }

    std::vector<bool> reached(runs.size(), false);
    const auto flags = river.flags();
    const auto altitudes = river.altitudes();
    const auto columns = static_cast<CompactRiver::Position>(river.columns());
    std::vector<CompactRiver::Position> known_in_runs;
    for (const CompactRiver::Position p : river.centerline_pixels()) {
        const std::size_t k = river.rank(p);
        if (altitudes[k] == no_value)
            continue;
        if ((flags[k] & takeable_mask) == CompactRiver::river)
            known_in_runs.push_back(p);
        const auto line = static_cast<int>(p / columns), column = static_cast<int>(p % columns);
        for (int l = std::max(line - 1, 0); l <= std::min(line + 1, river.lines() - 1); ++l)
            for (const Run& run : takeable.touching(l, column - 1, column + 1))
                reached[groups.group(takeable.index(run))] = true;
    }
    for (std::size_t r = 0; r < runs.size(); ++r)
        if (reached[groups.group(r)])
            pending_[static_cast<std::size_t>(runs[r].line / strip_lines)] +=
                static_cast<std::uint64_t>(runs[r].last_column - runs[r].first_column + 1);
    for (const CompactRiver::Position p : known_in_runs)
        --pending_[strip_of(p)];
}

std::vector<int> PendingStrips::final_at_start() const
{
    std::vector<int> strips;
    for (std::size_t s = 0; s < pending_.size(); ++s)
        if (pending_[s] == 0)
            strips.push_back(static_cast<int>(s));
    return strips;
}

// A multiplication where a division would take several times as long, once per filled pixel:
// the high half of p times 2^64 / strip_pixels_ falls short of the quotient by one at most.
std::size_t PendingStrips::strip_of(CompactRiver::Position p) const
{
    auto s = static_cast<std::uint64_t>((static_cast<unsigned __int128>(p) * reciprocal_) >> 64);
    if ((s + 1) * strip_pixels_ <= p)
        ++s;
    return static_cast<std::size_t>(s);
}

void PendingStrips::take_layer(std::span<const FilledPixel> layer, std::vector<int>& now_final)
{
    // A layer runs along the fill's front, so pixel after pixel lies in the same strip: a pixel is
    // tested against the bounds of the strip before it, and each strip's count goes down once per
    // stretch of its pixels.
    const auto take = [&](std::size_t s, std::uint64_t filled) {
        assert(pending_[s] >= filled);
        if ((pending_[s] -= filled) == 0)
            now_final.push_back(static_cast<int>(s));
    };
    std::size_t stretch_strip = 0;
    CompactRiver::Position stretch_first = 0, stretch_end = 0;  // the strip's pixels
    std::uint64_t stretch = 0;
    for (const FilledPixel& pixel : layer) {
        if (pixel.position - stretch_first < stretch_end - stretch_first) {
            ++stretch;
            continue;
        }
        if (stretch != 0)
            take(stretch_strip, stretch);
        stretch_strip = strip_of(pixel.position);
        stretch_first = stretch_strip * strip_pixels_;
        stretch_end = stretch_first + strip_pixels_;
        stretch = 1;
    }
    if (stretch != 0)
        take(stretch_strip, stretch);
}

bool PendingStrips::all_final() const
{
    return std::all_of(pending_.begin(), pending_.end(), [](std::uint64_t n) { return n == 0; });
}

}  // namespace talvane
