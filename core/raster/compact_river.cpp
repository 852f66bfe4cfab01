// The compact river is built in one pass over the two rasters: the bits are written word after
// word as the lines come, and the flags of each held pixel in raster order, which is the order of
// the rank; the ranks are counted over the bits after.
#include "compact_river.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>

#include <sys/mman.h>

#include "on_threads.h"

namespace talvane {

namespace {

constexpr std::size_t words_per_superblock = 64;  // 4096 pixels
constexpr std::uint64_t ones = 0x0101010101010101;
constexpr int lines_per_band_unit = 64;
constexpr int bands_per_thread = 4;
// Held pixels and superblocks a thread takes at least once the bands are read.
constexpr std::uint64_t pixels_per_share = std::uint64_t{1} << 20;

// Bit k set where byte k of the count bytes from p (at most 64) is exactly 1: eight bytes at a time,
// each byte's test carried to its top bit and the eight top bits gathered by one multiplication.
std::uint64_t ones_in(const std::uint8_t* p, int count)
{
    constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7F;
    std::uint64_t bits = 0;
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + k, sizeof word);
        const std::uint64_t v = word ^ ones;  // a zero byte where the byte was 1
        const std::uint64_t nonzero = ((v & low_bits) + low_bits) | v;
        const std::uint64_t top_bits = ~nonzero & ~low_bits;
        bits |= ((top_bits >> 7) * 0x0102040810204080 >> 56) << k;
    }
    for (; k < count; ++k)
        bits |= static_cast<std::uint64_t>(p[k] == 1) << k;
    return bits;
}

// Whether any of the 64 bytes from p is exactly 1: one test for all, which the compiler turns
// into a few vector instructions.
bool has_one_in_64(const std::uint8_t* p)
{
    unsigned any = 0;
    for (int k = 0; k < 64; ++k)
        any |= p[k] == 1 ? 1u : 0u;
    return any != 0;
}

// The columns in both lists of runs, each in order and apart.
std::vector<ColumnRun> common_runs(const std::vector<ColumnRun>& a, const std::vector<ColumnRun>& b)
{
    std::vector<ColumnRun> common;
    for (std::size_t i = 0, k = 0; i < a.size() && k < b.size();) {
        const int first = std::max(a[i].first, b[k].first);
        const int end = std::min(a[i].first + a[i].count, b[k].first + b[k].count);
        if (first < end)
            common.push_back({first, end - first});
        if (a[i].first + a[i].count < b[k].first + b[k].count)
            ++i;
        else
            ++k;
    }
    return common;
}

// The columns of runs that are not in taken, in order and apart.
std::vector<ColumnRun> runs_without(const std::vector<ColumnRun>& runs, const std::vector<ColumnRun>& taken)
{
    std::vector<ColumnRun> left;
    std::size_t k = 0;
    for (const ColumnRun& run : runs) {
        int first = run.first;
        const int end = run.first + run.count;
        while (k < taken.size() && taken[k].first + taken[k].count <= first)
            ++k;
        for (std::size_t t = k; t < taken.size() && taken[t].first < end; ++t) {
            if (taken[t].first > first)
                left.push_back({first, taken[t].first - first});
            first = std::max(first, taken[t].first + taken[t].count);
        }
        if (first < end)
            left.push_back({first, end - first});
    }
    return left;
}

}  // namespace

void ask_for_large_pages(const void* start, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t large_page = std::uintptr_t{1} << 21;
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + large_page - 1) & ~(large_page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(large_page - 1);
    if (first < end)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

HeldValues::HeldValues(std::size_t count, double initial, int threads)
    : values_(std::make_unique_for_overwrite<double[]>(count)), count_(count)
{
    ask_for_large_pages(values_.get(), count * sizeof(double));
    const std::size_t shares =
        std::clamp<std::size_t>(count / pixels_per_share, 1, static_cast<std::size_t>(std::max(threads, 1)));
    on_threads(shares, shares, [&](std::size_t s) {
        std::fill(values_.get() + count * s / shares, values_.get() + count * (s + 1) / shares, initial);
    });
}

// Nothing is set aside for pages never written: a box far larger than its river is given memory
// for the river's pages alone.
void* map_zero_pages(std::size_t bytes)
{
    void* const start = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (start == MAP_FAILED)
        throw std::bad_alloc();
    return start;
}

void unmap_pages(void* start, std::size_t bytes) noexcept
{
    if (start != nullptr)
        ::munmap(start, bytes);
}

int strip_lines_for(int preferred, int lines, std::size_t bytes_per_line)
{
    const auto wanted = static_cast<int>(std::clamp<std::size_t>(strip_bytes / std::max<std::size_t>(bytes_per_line, 1), 1,
                                                                  static_cast<std::size_t>(lines)));
    const int unit = std::max(preferred, 1);
    return std::min(lines, (wanted + unit - 1) / unit * unit);
}

int strip_part_lines(int preferred, int lines, std::size_t bytes_per_line)
{
    const auto least = std::min<std::size_t>(min_strip_part_lines, static_cast<std::size_t>(lines));
    const auto wanted = static_cast<int>(std::clamp<std::size_t>(strip_bytes / std::max<std::size_t>(bytes_per_line, 1),
                                                                  least, static_cast<std::size_t>(lines)));
    if (preferred <= wanted)
        return strip_lines_for(preferred, lines, bytes_per_line);
    int part = wanted;
    while (preferred % part != 0)
        ++part;
    return std::min(part, lines);
}

// The bits, flags and centerline of one band of lines, whose first pixel starts a word: bands
// build their words apart, on threads of their own, and their flags join in raster order after.
class CompactRiver::Band {
public:
    Band(CompactRiver& river, int first_line, int line_count)
        : river_(river), first_line_(first_line), line_count_(line_count),
          first_word_(static_cast<std::size_t>(river.position(first_line, 0) / 64)), stored_words_(first_word_)
    {
    }

    // From the band's first line, whatever an earlier read left. The columns that both files hold
    // nothing in are passed over whole, their words left as allocated, zero.
    void read(LineSource& mask, LineSource& centerline_source, int strip, int start_line, int start_column)
    {
        start_over();
        const auto columns = static_cast<std::size_t>(river_.columns_);
        std::vector<std::uint8_t> mask_strip(static_cast<std::size_t>(strip) * columns);
        std::vector<std::uint8_t> centerline_strip(mask_strip.size());
        const int end = first_line_ + line_count_;
        for (int first = first_line_; first < end; first += strip) {
            const int count = std::min(strip, end - first);
            const std::vector<ColumnRun> mask_empty = mask.read_sparse(first, count, mask_strip.data());
            const std::vector<ColumnRun> centerline_empty =
                centerline_source.read_sparse(first, count, centerline_strip.data());
            std::vector<ColumnRun> skipped = common_runs(mask_empty, centerline_empty);
            if (start_line >= first && start_line < first + count)
                skipped = runs_without(skipped, {{start_column, 1}});
            clear_runs(runs_without(mask_empty, skipped), count, mask_strip.data());
            clear_runs(runs_without(centerline_empty, skipped), count, centerline_strip.data());
            for (int l = 0; l < count; ++l) {
                const std::size_t offset = static_cast<std::size_t>(l) * columns;
                add_line(first + l, mask_strip.data() + offset, centerline_strip.data() + offset,
                         first + l == start_line ? start_column : -1, skipped);
            }
        }
        if (pending_bits_ > 0)
            store_word();
    }

    std::vector<std::uint8_t> flags;
    std::vector<Position> centerline;
    std::int64_t river_pixels = 0;
    std::optional<std::uint8_t> start_centerline_value;

private:
    void start_over()
    {
        flags = {};
        centerline = {};
        river_pixels = 0;
        start_centerline_value.reset();
        stored_words_ = first_word_;
        pending_word_ = 0;
        pending_bits_ = 0;
    }

    // The words start zero: only those holding a bit are written, and their superblocks marked.
    void store_word()
    {
        if (pending_word_ != 0) {
            river_.words_[stored_words_] = pending_word_;
            // Two bands may share a superblock.
            std::atomic_ref<std::uint8_t>(river_.superblock_held_[stored_words_ / words_per_superblock])
                .store(1, std::memory_order_relaxed);
        }
        ++stored_words_;
        pending_word_ = 0;
        pending_bits_ = 0;
    }

    // count at most 64.
    void add_zero_bits(int count)
    {
        pending_bits_ += count;
        if (pending_bits_ >= 64) {
            const int carried = pending_bits_ - 64;
            store_word();
            pending_bits_ = carried;
        }
    }

    // Any count: the words it passes whole stay as they are.
    void add_zero_run(std::uint64_t count)
    {
        const std::uint64_t bits = static_cast<std::uint64_t>(pending_bits_) + count;
        if (bits < 64) {
            pending_bits_ = static_cast<int>(bits);
            return;
        }
        store_word();
        stored_words_ += static_cast<std::size_t>(bits / 64 - 1);
        pending_bits_ = static_cast<int>(bits % 64);
    }

    // count bits, the lowest first, at the end of the bits written so far; count 1 to 64, the
    // bits above it clear.
    void add_bits(std::uint64_t bits, int count)
    {
        pending_word_ |= bits << pending_bits_;
        pending_bits_ += count;
        if (pending_bits_ >= 64) {
            const int carried = pending_bits_ - 64;
            const std::uint64_t rest = carried > 0 ? bits >> (count - carried) : 0;
            store_word();
            pending_word_ = rest;
            pending_bits_ = carried;
        }
    }

    void add_line(int line, const std::uint8_t* mask, const std::uint8_t* centerline_line, int start_column,
                  const std::vector<ColumnRun>& skipped)
    {
        int column = 0;
        for (const ColumnRun& run : skipped) {
            add_columns(line, column, run.first, mask, centerline_line, start_column);
            add_zero_run(static_cast<std::uint64_t>(run.count));
            column = run.first + run.count;
        }
        add_columns(line, column, river_.columns_, mask, centerline_line, start_column);
    }
    // Zeros in the runs' columns of every line of a strip.
    void clear_runs(const std::vector<ColumnRun>& runs, int line_count, std::uint8_t* strip) const
    {
        const auto columns = static_cast<std::size_t>(river_.columns_);
        for (int l = 0; l < line_count; ++l)
            for (const ColumnRun& run : runs)
                std::fill_n(strip + static_cast<std::size_t>(l) * columns + static_cast<std::size_t>(run.first),
                            run.count, std::uint8_t{0});
    }

    // Columns [from, to) of line.
    void add_columns(int line, int from, int to, const std::uint8_t* mask, const std::uint8_t* centerline_line,
                     int start_column);

    CompactRiver& river_;
    int first_line_;
    int line_count_;
    std::size_t first_word_;
    std::size_t stored_words_;
    std::uint64_t pending_word_ = 0;  // the word being built
    int pending_bits_ = 0;
};

void CompactRiver::Band::add_columns(int line, int from, int to, const std::uint8_t* mask,
                                     const std::uint8_t* centerline_line, int start_column)
{
    const int columns = river_.columns_;
    const bool edge_line = line == 0 || line == river_.lines_ - 1;
    for (int j = from; j < to; j += 64) {
        const int count = std::min(64, to - j);
        const bool start_here = start_column >= j && start_column < j + count;
        // Most of a raster holds neither river nor centerline.
        if (count == 64 && !start_here && !has_one_in_64(mask + j) && !has_one_in_64(centerline_line + j)) {
            add_zero_bits(64);
            continue;
        }
        const std::uint64_t in_river = ones_in(mask + j, count);
        const std::uint64_t on_centerline = ones_in(centerline_line + j, count);
        const std::uint64_t held = in_river | on_centerline | (start_here ? std::uint64_t{1} << (start_column - j) : 0);
        add_bits(held, count);
        river_pixels += std::popcount(in_river);
        for (std::uint64_t rest = held; rest != 0; rest &= rest - 1) {
            const int bit = std::countr_zero(rest);
            const int g = j + bit;
            const bool edge = edge_line || g == 0 || g == columns - 1;
            const bool centre = (on_centerline >> bit & 1) != 0;
            flags.push_back(static_cast<std::uint8_t>(((in_river >> bit & 1) != 0 ? river : 0) |
                                                      (centre ? CompactRiver::centerline : 0) | (edge ? on_edge : 0)));
            if (g == start_column)
                start_centerline_value = centerline_line[g];
            if (centre)
                centerline.push_back(river_.position(line, g));
        }
    }
}

CompactRiver::CompactRiver(LineSource& mask, LineSource& centerline_source, int start_line, int start_column,
                           int threads)
    : lines_(mask.lines()), columns_(mask.columns()), offsets_{}
{
    for (std::size_t n = 0; n < 8; ++n)
        offsets_[n] = static_cast<Position>(static_cast<std::int64_t>(neighbours[n].line_offset) * columns_ +
                                            neighbours[n].column_offset);
    if (centerline_source.lines() != lines_ || centerline_source.columns() != columns_)
        throw std::invalid_argument("the mask and the centerline differ in size");
    if (lines_ < 1 || columns_ < 1)
        throw std::invalid_argument("a raster needs at least one line and one column");
    if (start_line < 0 || start_line >= lines_ || start_column < 0 || start_column >= columns_)
        throw std::invalid_argument("the start point " + std::to_string(start_line) + "," +
                                    std::to_string(start_column) + " lies outside the raster");

    const Position pixels = position(lines_, 0);
    const std::size_t words = static_cast<std::size_t>((pixels + 63) / 64);
    const std::size_t superblocks = (words + words_per_superblock - 1) / words_per_superblock;
    words_ = ZeroPages<std::uint64_t>(words + 1);
    word_rank_ = ZeroPages<std::uint16_t>(words);
    superblock_held_ = ZeroPages<std::uint8_t>(superblocks);
    // A large page is given memory whole once any of it is written: worth it only where most are.
    const bool mostly_held = std::max(mask.held_share(), centerline_source.held_share()) > 0.5;
    if (mostly_held) {
        ask_for_large_pages(words_.get(), (words + 1) * sizeof(std::uint64_t));
        ask_for_large_pages(word_rank_.get(), words * sizeof(std::uint16_t));
    }
    superblock_rank_ = std::make_unique_for_overwrite<std::uint64_t[]>(superblocks);
    ask_for_large_pages(superblock_rank_.get(), superblocks * sizeof(std::uint64_t));

    // Bands of a multiple of 64 lines each start a word, whatever the width; a thread is worth its
    // start for a strip of both rasters at least. A few bands a thread: those the river crosses
    // widest take longest. A file laid out in blocks is cut between rows of them, each row then
    // decoded once; where the files leave most blocks out, the river lies in a few of the rows:
    // bands of one row each share it out.
    const bool apart = mask.reads_in_any_order() && centerline_source.reads_in_any_order();
    const int preferred = std::max(mask.preferred_strip_lines(), centerline_source.preferred_strip_lines());
    const std::int64_t most_threads = std::min<std::int64_t>(
        {lines_ / lines_per_band_unit, static_cast<std::int64_t>(pixels / (strip_bytes / 2)), std::max(threads, 1)});
    const auto most_bands = std::min<std::int64_t>({lines_ / lines_per_band_unit,
                                                    static_cast<std::int64_t>(pixels / (strip_bytes / 2)),
                                                    bands_per_thread * std::max(threads, 1)});
    const int band_count = apart ? static_cast<int>(std::max<std::int64_t>(most_bands, 1)) : 1;
    const std::int64_t block_unit = std::lcm<std::int64_t>(lines_per_band_unit, preferred);
    const bool rows_fit = block_unit * std::max<std::int64_t>(most_threads, 1) <= lines_;
    const int unit = rows_fit ? static_cast<int>(block_unit) : lines_per_band_unit;
    const int band_lines = rows_fit && band_count > 1 && !mostly_held ? unit
                                                                     : (lines_ / band_count + unit - 1) / unit * unit;
    std::vector<Band> bands;
    for (int first = 0; first < lines_; first += band_lines)
        bands.emplace_back(*this, first, std::min(band_lines, lines_ - first));
    const int strip = strip_part_lines(preferred, lines_, 2 * static_cast<std::size_t>(columns_));
    on_threads(bands.size(), static_cast<std::size_t>(std::max(threads, 1)),
               [&](std::size_t b) { bands[b].read(mask, centerline_source, strip, start_line, start_column); });

    gather(bands, superblocks, threads);
    count_shapes();
}

void CompactRiver::gather(std::vector<Band>& bands, std::size_t superblocks, int threads)
{
    // On threads whatever the bands were (a file read on one thread has one): each share puts
    // its part of the bands' flags at their place among all and the altitudes, and counts the ranks
    // of its part of the superblocks from its own start.
    std::vector<std::size_t> band_start(bands.size() + 1, 0);
    for (std::size_t b = 0; b < bands.size(); ++b)
        band_start[b + 1] = band_start[b] + bands[b].flags.size();
    held_ = band_start.back();
    flags_ = std::make_unique_for_overwrite<std::uint8_t[]>(held_);
    altitudes_ = std::make_unique_for_overwrite<std::int32_t[]>(held_);
    ask_for_large_pages(flags_.get(), held_);
    ask_for_large_pages(altitudes_.get(), held_ * sizeof(std::int32_t));
    const auto most_shares = static_cast<std::size_t>(std::max(threads, 1));
    const auto shares = static_cast<std::size_t>(std::clamp<std::uint64_t>(
        (held_ + superblocks) / pixels_per_share, std::min(bands.size(), most_shares), most_shares));
    const std::size_t share_superblocks = (superblocks + shares - 1) / shares;
    std::vector<std::size_t> share_held(shares);
    on_threads(shares, shares, [&](std::size_t s) {
        const std::size_t first = held_ * s / shares, end = held_ * (s + 1) / shares;
        for (std::size_t b = 0; b < bands.size(); ++b) {
            const std::size_t from = std::max(first, band_start[b]), to = std::min(end, band_start[b + 1]);
            if (from < to)
                std::copy(bands[b].flags.begin() + static_cast<std::ptrdiff_t>(from - band_start[b]),
                          bands[b].flags.begin() + static_cast<std::ptrdiff_t>(to - band_start[b]), flags_.get() + from);
        }
        std::fill(altitudes_.get() + first, altitudes_.get() + end, no_value);
        share_held[s] = count_ranks(std::min(s * share_superblocks, superblocks),
                                    std::min((s + 1) * share_superblocks, superblocks));
    });
    for (Band& band : bands)
        band.flags = {};
    std::size_t held_before = 0;
    for (std::size_t s = 0; s < shares; ++s) {
        for (std::size_t k = s * share_superblocks; k < std::min((s + 1) * share_superblocks, superblocks); ++k)
            superblock_rank_[k] += held_before;
        held_before += share_held[s];
    }

    centerline_ = std::move(bands.front().centerline);
    for (Band& band : bands) {
        if (&band != &bands.front())
            centerline_.insert(centerline_.end(), band.centerline.begin(), band.centerline.end());
        river_pixels_ += band.river_pixels;
        if (band.start_centerline_value)
            start_centerline_value_ = *band.start_centerline_value;
    }
}

std::uint64_t CompactRiver::index_bytes(int lines, int columns)
{
    const std::uint64_t words = (static_cast<std::uint64_t>(lines) * static_cast<std::uint64_t>(columns) + 63) / 64;
    const std::uint64_t superblocks = (words + words_per_superblock - 1) / words_per_superblock;
    return (words + 1) * sizeof(std::uint64_t) + words * sizeof(std::uint16_t) +
           superblocks * (sizeof(std::uint64_t) + sizeof(std::uint8_t));
}

std::size_t CompactRiver::count_ranks(std::size_t first_superblock, std::size_t end_superblock)
{
    const std::size_t words = static_cast<std::size_t>((position(lines_, 0) + 63) / 64);
    std::size_t held = 0;
    for (std::size_t s = first_superblock; s < end_superblock; ++s) {
        superblock_rank_[s] = held;
        // Without a pixel, its word ranks are the zeros they started as.
        if (superblock_held_[s] == 0)
            continue;
        for (std::size_t w = s * words_per_superblock; w < std::min((s + 1) * words_per_superblock, words); ++w) {
            word_rank_[w] = static_cast<std::uint16_t>(held - superblock_rank_[s]);
            held += static_cast<std::size_t>(std::popcount(words_[w]));
        }
    }
    return held;
}

HeldBlocks::HeldBlocks(int columns, int block_columns, CompactRiver::Position strip_start)
    : columns_(columns), block_columns_(block_columns), strip_start_(strip_start),
      held_(static_cast<std::size_t>((columns + block_columns - 1) / block_columns), 0)
{
}

void HeldBlocks::start_line(CompactRiver::Position offset)
{
    const auto columns = static_cast<CompactRiver::Position>(columns_);
    line_start_ = offset / columns * columns;
    line_end_ = line_start_ + columns;
    block_end_ = 0;
}

void HeldBlocks::add_block(int column)
{
    const int block = column / block_columns_;
    held_[static_cast<std::size_t>(block)] = 1;
    block_end_ = (block + 1) * block_columns_;
}

std::vector<ColumnRun> HeldBlocks::runs() const
{
    std::vector<ColumnRun> runs;
    for (std::size_t b = 0; b < held_.size(); ++b) {
        if (held_[b] == 0)
            continue;
        const int first = static_cast<int>(b) * block_columns_;
        const int count = std::min(block_columns_, columns_ - first);
        if (!runs.empty() && runs.back().first + runs.back().count == first)
            runs.back().count += count;
        else
            runs.push_back({first, count});
    }
    return runs;
}

// On the first or last line or column, the neighbours outside are left out.
CompactRiver::Neighbourhood CompactRiver::edge_neighbourhood(Position p) const
{
    const auto columns = static_cast<Position>(columns_);
    const bool up = p >= columns;
    const bool down = p / columns + 1 < static_cast<Position>(lines_);
    const bool left = p % columns != 0;
    const bool right = p % columns + 1 < columns;
    // The three pixels of the line above or below, from their middle one: one rank, then bits
    // (west, centre, east at bits west_bit, west_bit + centre_step, west_bit + 2 * centre_step).
    Neighbourhood n{0, 0, 0};
    const auto three = [&](Position middle, int west_bit, int centre_step) {
        const std::size_t first = rank(left ? middle - 1 : middle);
        if (left && holds(middle - 1))
            n.held |= std::uint64_t{1} << west_bit;
        if (holds(middle))
            n.held |= std::uint64_t{1} << (west_bit + centre_step);
        if (right && holds(middle + 1))
            n.held |= std::uint64_t{1} << (west_bit + 2 * centre_step);
        return first;
    };
    if (up)
        n.above = three(p - columns, 0, 1);
    if (right && holds(p + 1))
        n.held |= 1 << 3;
    if (down)
        n.below = three(p + columns, 6, -1);
    if (left && holds(p - 1))
        n.held |= 1 << 7;
    return n;
}

std::array<std::size_t, 8> CompactRiver::neighbour_indices(Position p, std::size_t k) const
{
    const Neighbourhood around = neighbourhood(p, k);
    std::array<std::size_t, 8> n = around.indices(k);
    for (std::size_t b = 0; b < 8; ++b)
        if ((around.held >> b & 1) == 0)
            n[b] = absent;
    return n;
}

void CompactRiver::count_shapes()
{
    const auto columns = static_cast<Position>(columns_);
    for (const Position p : centerline_)
        add_to_shape(shape_, centerline_ring(static_cast<int>(p / columns), static_cast<int>(p % columns),
                                             [&](int i, int j) { return is_centerline(i, j); }));
}

}  // namespace talvane
