// A river held in proportion to its own size, not to its raster's: one bit per raster pixel says
// whether the pixel is held (river, centerline or the walk's start), a rank over those bits gives
// each held pixel a dense index in constant time, and the flags and altitude live per held pixel.
#ifndef TALVANE_CORE_COMPACT_RIVER_H
#define TALVANE_CORE_COMPACT_RIVER_H

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "centerline_shape.h"
#include "grid.h"
#include "line_stream.h"

namespace talvane {

// Throws std::bad_alloc.
void* map_zero_pages(std::size_t bytes);
void unmap_pages(void* start, std::size_t bytes) noexcept;

// An array that starts zero and takes memory only where it is written, the system's own pages:
// the empty stretches of a raster cost address space alone.
template <class T>
class ZeroPages {
public:
    ZeroPages() = default;
    explicit ZeroPages(std::size_t size)
        : bytes_(std::max<std::size_t>(size, 1) * sizeof(T)), data_(static_cast<T*>(map_zero_pages(bytes_)))
    {
    }
    ~ZeroPages() { unmap_pages(data_, bytes_); }
    ZeroPages(ZeroPages&& other) noexcept
        : bytes_(std::exchange(other.bytes_, 0)), data_(std::exchange(other.data_, nullptr))
    {
    }
    ZeroPages& operator=(ZeroPages&& other) noexcept
    {
        std::swap(bytes_, other.bytes_);
        std::swap(data_, other.data_);
        return *this;
    }
    T* get() const { return data_; }
    T& operator[](std::size_t k) const { return data_[k]; }

private:
    std::size_t bytes_ = 0;
    T* data_ = nullptr;
};

class CompactRiver {
public:
    using Position = std::uint64_t;  // line * columns + column
    static constexpr std::size_t absent = SIZE_MAX;

    // What a held pixel is; the fill keeps its state in the bits of fill_state_mask.
    enum Flag : std::uint8_t {
        river = 1,        // mask exactly 1
        centerline = 2,   // centerline exactly 1
        on_edge = 4,      // first or last line or column
        walked = 8,       // put on the path by the walk
        fill_state_mask = 0x70,
    };
    static constexpr int fill_state_shift = 4;

    // Reads both rasters once, strip after strip from the top; with threads above 1 and sources
    // that read in any order, in bands of lines, a few for each thread, on up to threads threads,
    // each taking the next band not read yet. Every
    // held pixel starts without an altitude. Throws std::invalid_argument when the sizes differ or
    // the start lies outside, and whatever the sources throw when they cannot be read.
    CompactRiver(LineSource& mask, LineSource& centerline, int start_line, int start_column, int threads = 1);

    // The bytes of the index over a raster of that size, bits and ranks, whatever it holds; a file
    // that leaves blocks out is given memory only for the pages of the index near what it holds.
    static std::uint64_t index_bytes(int lines, int columns);

    int lines() const { return lines_; }
    int columns() const { return columns_; }
    std::size_t held_pixels() const { return held_; }
    std::int64_t river_pixels() const { return river_pixels_; }
    // Positions of the centerline pixels, in raster order.
    const std::vector<Position>& centerline_pixels() const { return centerline_; }
    const CenterlineShape& centerline_shape() const { return shape_; }
    // The centerline's byte at the start point, as read.
    std::uint8_t start_centerline_value() const { return start_centerline_value_; }

    Position position(int line, int column) const
    {
        return static_cast<Position>(line) * static_cast<Position>(columns_) + static_cast<Position>(column);
    }
    bool holds(Position p) const { return (words_[p >> 6] >> (p & 63) & 1) != 0; }
    // Held pixels before p, in raster order: the index of p when p is held.
    std::size_t rank(Position p) const
    {
        const std::size_t word = p >> 6;
        return superblock_rank_[p >> 12] + word_rank_[word] +
               static_cast<std::size_t>(std::popcount(words_[word] & ((std::uint64_t{1} << (p & 63)) - 1)));
    }
    std::size_t index_of(Position p) const { return holds(p) ? rank(p) : absent; }
    // absent outside the raster too.
    std::size_t index_of(int line, int column) const
    {
        const bool inside = line >= 0 && line < lines_ && column >= 0 && column < columns_;
        return inside ? index_of(position(line, column)) : absent;
    }
    // The neighbours of a held pixel in a few words: the held ones among the three above and the
    // three below each follow the first of them in index, the one on either side of the pixel is
    // next to it.
    struct Neighbourhood {
        std::size_t above;  // the index of the first held pixel of the three above, if any
        std::size_t below;  // and of the three below
        // bit n: neighbour n (clockwise from the upper left) is held; a whole word, so that a copy
        // reads it as it was written.
        std::uint64_t held;
        // The indices of the neighbours of held pixel k, clockwise from the upper left; those
        // whose bit of held is clear are meaningless.
        std::array<std::size_t, 8> indices(std::size_t k) const
        {
            const auto bit = [&](int b) { return static_cast<std::size_t>(held >> b & 1); };
            return {above, above + bit(0), above + bit(0) + bit(1), k + 1, below + bit(6) + bit(5), below + bit(6), below, k - 1};
        }
    };
    // Of held pixel k at p.
    Neighbourhood neighbourhood(Position p, std::size_t k) const;
    // The indices of the eight neighbours of held pixel k at p, clockwise from the upper left;
    // absent where a neighbour is not held or lies outside the raster.
    std::array<std::size_t, 8> neighbour_indices(Position p, std::size_t k) const;
    // Asks the processor to fetch the bits and ranks that neighbour_indices(p, k) reads, ahead of
    // the call.
    void prefetch_neighbourhood(Position p) const
    {
        const auto columns = static_cast<Position>(columns_);
        for (const Position q : {p - columns, p + columns})
            if (q < position(lines_, 0)) {
                __builtin_prefetch(&words_[q >> 6]);
                __builtin_prefetch(&word_rank_[q >> 6]);
                __builtin_prefetch(&superblock_rank_[q >> 12]);
            }
    }
    // The position of neighbour n (0 to 7, clockwise from the upper left) of p, which lies inside.
    Position neighbour_position(Position p, std::size_t n) const { return p + offsets_[n]; }

    // Per held pixel, by index.
    std::span<std::uint8_t> flags() { return {flags_.get(), held_}; }
    std::span<const std::uint8_t> flags() const { return {flags_.get(), held_}; }
    std::span<std::int32_t> altitudes() { return {altitudes_.get(), held_}; }
    std::span<const std::int32_t> altitudes() const { return {altitudes_.get(), held_}; }

    // The walk's view: a centerline pixel it has not put on its path yet.
    bool is_centerline(int line, int column) const
    {
        const std::size_t k = index_of(line, column);
        return k != absent && (flags_[k] & (centerline | walked)) == centerline;
    }
    // Precondition: (line, column) is held, as every pixel the walk reaches is.
    void mark_walked(int line, int column) { flags_[index_of(line, column)] |= walked; }
    void set_altitude(int line, int column, std::int32_t altitude_cm) { altitudes_[index_of(line, column)] = altitude_cm; }

    // Calls visit(p, k) for every held pixel of lines [first_line, first_line + line_count), in order.
    template <class Visit>
    void for_each_held(int first_line, int line_count, Visit visit) const
    {
        const Position first = position(first_line, 0);
        const Position last = position(first_line + line_count, 0);
        if (first == last)
            return;
        std::size_t k = rank(first);
        for (std::size_t w = first >> 6; (static_cast<Position>(w) << 6) < last; ++w) {
            if (superblock_held_[w >> 6] == 0) {
                w |= 63;  // on to the next superblock
                continue;
            }
            std::uint64_t bits = words_[w];
            const Position base = static_cast<Position>(w) << 6;
            if (base < first)
                bits &= ~std::uint64_t{0} << (first - base);
            while (bits != 0) {
                const Position p = base + static_cast<Position>(std::countr_zero(bits));
                if (p >= last)
                    return;
                visit(p, k++);
                bits &= bits - 1;
            }
        }
    }

    // Calls visit(p, k, length) for every run of held pixels along line, from its left end: the
    // pixels from p, whose indices run from k, length of them.
    template <class Visit>
    void for_each_held_run(int line, Visit visit) const
    {
        const Position first = position(line, 0);
        const Position last = position(line + 1, 0);
        const std::size_t end_word = static_cast<std::size_t>((last + 63) >> 6);
        Position run_start = 0, run_end = 0;  // [start, end) of the run under way, empty at first
        for (std::size_t w = first >> 6; w < end_word; ++w) {
            // Most words of a line hold no river: passed over at a word a cycle, a superblock
            // without a pixel at once.
            while (w < end_word && words_[w] == 0)
                w = superblock_held_[w >> 6] == 0 ? (w | 63) + 1 : w + 1;
            if (w >= end_word)
                break;
            const Position base = static_cast<Position>(w) << 6;
            std::uint64_t bits = words_[w];
            if (base < first)
                bits &= ~std::uint64_t{0} << (first - base);
            if (last - base < 64)
                bits &= (std::uint64_t{1} << (last - base)) - 1;
            while (bits != 0) {
                const auto start = static_cast<unsigned>(std::countr_zero(bits));
                const auto length = static_cast<unsigned>(std::countr_one(bits >> start));
                if (base + start != run_end) {
                    if (run_end != run_start)
                        visit(run_start, rank(run_start), static_cast<std::size_t>(run_end - run_start));
                    run_start = base + start;
                }
                run_end = base + start + length;
                bits = start + length < 64 ? bits & (~std::uint64_t{0} << (start + length)) : 0;
            }
        }
        if (run_end != run_start)
            visit(run_start, rank(run_start), static_cast<std::size_t>(run_end - run_start));
    }

private:
    class Band;
    // The bands' flags put at their place among all, the altitudes set to no value and the ranks
    // counted, on up to threads threads; then their centerline pixels and counts joined.
    void gather(std::vector<Band>& bands, std::size_t superblocks, int threads);
    // Over the words of superblocks [first, end): their ranks from the first one's start; returns
    // the held pixels they count.
    std::size_t count_ranks(std::size_t first_superblock, std::size_t end_superblock);
    void count_shapes();
    // The bits of the three pixels from q, the first lowest; q + 2 may lie one pixel past the raster.
    std::uint64_t three_bits(Position q) const
    {
        const std::size_t w = q >> 6;
        const unsigned shift = q & 63;
        return ((words_[w] >> shift) | (words_[w + 1] << (63 - shift) << 1)) & 7;
    }
    Neighbourhood edge_neighbourhood(Position p) const;

    int lines_;
    int columns_;
    std::array<Position, 8> offsets_;  // modulo 2^64
    ZeroPages<std::uint64_t> words_;                    // and one word of zeros after them
    std::unique_ptr<std::uint64_t[]> superblock_rank_;  // held pixels before each 4096-pixel superblock
    ZeroPages<std::uint16_t> word_rank_;                // and before each word within it, where it holds any
    ZeroPages<std::uint8_t> superblock_held_;           // 1 where a superblock holds a pixel
    std::size_t held_ = 0;
    std::unique_ptr<std::uint8_t[]> flags_;
    std::unique_ptr<std::int32_t[]> altitudes_;
    std::vector<Position> centerline_;
    std::int64_t river_pixels_ = 0;
    CenterlineShape shape_;
    std::uint8_t start_centerline_value_ = 0;
};

// Inside the raster's edges, three reads of three bits each and two ranks, without a branch.
inline CompactRiver::Neighbourhood CompactRiver::neighbourhood(Position p, std::size_t k) const
{
    if ((flags_[k] & on_edge) != 0)
        return edge_neighbourhood(p);
    const auto columns = static_cast<Position>(columns_);
    const Position above = p - columns - 1, below = p + columns - 1;
    const std::uint64_t up = three_bits(above), line = three_bits(p - 1), down = three_bits(below);
    // Clockwise: the three above from the left, the right one, the three below from the right, the left one.
    const std::uint64_t down_from_right = (down & 1) << 2 | (down & 2) | down >> 2;
    return {rank(above), rank(below), up | (line >> 2) << 3 | down_from_right << 4 | (line & 1) << 7};
}

// Strips of about this size are still in the processor's cache when they are scanned after a
// read, or written after they are filled: larger ones are slower.
inline constexpr std::size_t strip_bytes = std::size_t{1} << 17;
// The fill reaches all over the bits, the altitudes and what it carries, far more pages than the
// processor keeps the addresses of: in large pages, where the system gives them to those that ask,
// it finds them without a walk through its page tables. Asked before the memory is first written.
void ask_for_large_pages(const void* start, std::size_t bytes);

// A value for each held pixel beside the river's own, for what the fill carries: in large pages,
// every one initial, first written on threads, a share each, as the river's altitudes are.
class HeldValues {
public:
    HeldValues() = default;
    HeldValues(std::size_t count, double initial, int threads);
    std::span<double> values() { return {values_.get(), count_}; }
    std::span<const double> values() const { return {values_.get(), count_}; }
    double& operator[](std::size_t k) { return values_[k]; }
    double operator[](std::size_t k) const { return values_[k]; }

private:
    std::unique_ptr<double[]> values_;
    std::size_t count_ = 0;
};

// Lines per strip for a sink or source that prefers preferred lines: about strip_bytes, in whole
// multiples of preferred.
int strip_lines_for(int preferred, int lines, std::size_t bytes_per_line);
// As strip_lines_for, but where preferred lines pass strip_bytes, a part of them that divides them,
// of min_strip_part_lines at least: the strips of a wide raster in tall blocks would otherwise take
// hundreds of megabytes each. A file in blocks keeps a row of them until its last line is read or
// written.
inline constexpr int min_strip_part_lines = 16;
int strip_part_lines(int preferred, int lines, std::size_t bytes_per_line);
// A result's strips beyond this size are parts of the sink's, where it takes them: two strips'
// room of a wide raster in tall blocks would otherwise take a gigabyte, made blank before a strip.
inline constexpr std::size_t large_strip_bytes = std::size_t{32} << 20;

// Puts value(k) at each held pixel k of lines [first_line, first_line + line_count) in values,
// their strip, calling visit(p, k) on the way, then write(), then the blank value back at those
// pixels only: far fewer than all.
template <class T, class Value, class Visit, class Write>
void with_held_values(const CompactRiver& river, int first_line, int line_count, std::span<T> values, Value value,
                      Visit visit, Write write)
{
    const CompactRiver::Position base = river.position(first_line, 0);
    river.for_each_held(first_line, line_count, [&](CompactRiver::Position p, std::size_t k) {
        values[static_cast<std::size_t>(p - base)] = value(k);
        visit(p, k);
    });
    write();
    river.for_each_held(first_line, line_count, [&](CompactRiver::Position p, std::size_t) {
        values[static_cast<std::size_t>(p - base)] = blank_value<T>();
    });
}

template <class T>
bool is_blank(T value)
{
    if constexpr (std::is_floating_point_v<T>)
        return value != value;
    else
        return value == blank_value<T>();
}

// The blocks of a strip, of a given width, that hold a pixel: found from its pixels in raster order.
class HeldBlocks {
public:
    HeldBlocks(int columns, int block_columns, CompactRiver::Position strip_start);
    // Precondition: p lies in the strip, after every pixel added before.
    void add(CompactRiver::Position p)
    {
        const CompactRiver::Position offset = p - strip_start_;
        if (offset >= line_end_)
            start_line(offset);
        const auto column = static_cast<int>(offset - line_start_);
        if (column >= block_end_)
            add_block(column);
    }
    // The runs of blocks added, in columns.
    std::vector<ColumnRun> runs() const;

private:
    void start_line(CompactRiver::Position offset);
    void add_block(int column);

    int columns_, block_columns_;
    CompactRiver::Position strip_start_;
    CompactRiver::Position line_start_ = 0, line_end_ = 0;  // of the line under way, from the strip's start
    int block_end_ = 0;                                     // the column past the last block added on it
    std::vector<std::uint8_t> held_;                        // per block column
};

// Lines of a result whose held pixels hold their values, and the runs of the sink's blocks that
// hold one, for a sink that leaves blocks out.
struct MadeStrip {
    int first_line = 0;
    int line_count = 0;
    std::vector<ColumnRun> held;
};

// Puts value(k) at each held pixel k of lines [first_line, first_line + line_count) in values,
// their strip, calling visit(p, k) on the way; values: every one blank before.
template <class T, class Value, class Visit>
MadeStrip make_held_strip(const CompactRiver& river, int block_columns, int first_line, int line_count,
                          std::span<T> values, Value value, Visit visit)
{
    const CompactRiver::Position base = river.position(first_line, 0);
    MadeStrip made{first_line, line_count, {}};
    if (block_columns <= 0) {
        river.for_each_held(first_line, line_count, [&](CompactRiver::Position p, std::size_t k) {
            values[static_cast<std::size_t>(p - base)] = value(k);
            visit(p, k);
        });
        return made;
    }
    HeldBlocks blocks(river.columns(), block_columns, base);
    river.for_each_held(first_line, line_count, [&](CompactRiver::Position p, std::size_t k) {
        T& held = values[static_cast<std::size_t>(p - base)];
        held = value(k);
        visit(p, k);
        if (!is_blank(held))
            blocks.add(p);
    });
    made.held = blocks.runs();
    return made;
}

// Writes a strip made by make_held_strip to sink, whole or its held blocks alone. Throws what the
// sink throws.
template <class T>
void write_made_strip(LineSink<T>& sink, const MadeStrip& made, std::span<const T> values)
{
    if (sink.sparse_block_columns() > 0)
        sink.write_sparse(made.first_line, made.line_count, values.data(), made.held);
    else
        sink.write(made.first_line, made.line_count, values.data());
}

// Puts the blank value back at the held pixels of a strip made by make_held_strip.
template <class T>
void blank_made_strip(const CompactRiver& river, const MadeStrip& made, std::span<T> values)
{
    const CompactRiver::Position base = river.position(made.first_line, 0);
    river.for_each_held(made.first_line, made.line_count, [&](CompactRiver::Position p, std::size_t) {
        values[static_cast<std::size_t>(p - base)] = blank_value<T>();
    });
}

// Writes lines [first_line, first_line + line_count) to sink: value(k) for held pixel k, the blank
// value elsewhere, calling visit(p, k) for each held pixel on the way; to a sink that can leave
// blocks out, only the blocks holding a value. values: room for the strip's pixels, every one
// blank, as it is left after. Throws what the sink throws.
template <class T, class Value, class Visit>
void write_held_strip(const CompactRiver& river, LineSink<T>& sink, int first_line, int line_count,
                      std::type_identity_t<std::span<T>> values, Value value, Visit visit)
{
    const MadeStrip made =
        make_held_strip(river, sink.sparse_block_columns(), first_line, line_count, values, value, visit);
    write_made_strip(sink, made, std::span<const T>(values));
    blank_made_strip(river, made, values);
}

// The same strip over a file that holds no_value at every pixel of it already: only the runs of
// the file's pages (4096 bytes) that hold a held pixel are written again, whole pages, so that the
// system never reads a page back to change part of it, except where a page runs over the strip's
// first or last line. runs: room the call reuses.
template <class T, class Value, class Visit>
void write_held_pages(const CompactRiver& river, PixelRunWriter<T>& file, int first_line, int line_count,
                      std::type_identity_t<std::span<T>> values,
                      std::vector<std::pair<std::uint64_t, std::uint64_t>>& runs, Value value, Visit visit)
{
    const std::uint64_t page_pixels = file.page_pixels();
    // Pages one apart are written as one run: a page more costs less than a write more.
    constexpr std::uint64_t joined_gap = 2;
    const CompactRiver::Position base = river.position(first_line, 0);
    const CompactRiver::Position end = river.position(first_line + line_count, 0);
    runs.clear();
    const auto visit_and_join = [&](CompactRiver::Position p, std::size_t k) {
        visit(p, k);
        const std::uint64_t page = p / page_pixels;
        if (!runs.empty() && page <= runs.back().second + joined_gap)
            runs.back().second = page;
        else
            runs.emplace_back(page, page);
    };
    with_held_values(river, first_line, line_count, values, value, visit_and_join, [&] {
        for (const auto& [first_page, last_page] : runs) {
            const std::uint64_t first = std::max<std::uint64_t>(first_page * page_pixels, base);
            const std::uint64_t last = std::min<std::uint64_t>((last_page + 1) * page_pixels, end);
            file.write_pixels(first, static_cast<std::size_t>(last - first), values.data() + (first - base));
        }
    });
}

// The lines of a strip of sink's result.
template <class T>
int result_strip_lines(const LineSink<T>& sink)
{
    const std::size_t line_bytes = static_cast<std::size_t>(sink.columns()) * sizeof(T);
    const int whole = strip_lines_for(sink.preferred_strip_lines(), sink.lines(), line_bytes);
    const int unit = sink.part_strip_lines();
    return unit > 0 && static_cast<std::size_t>(whole) * line_bytes > large_strip_bytes
               ? strip_part_lines(unit, sink.lines(), line_bytes)
               : whole;
}

// Writes one value per pixel to sink, strip after strip from the top, as write_held_strip does:
// each strip is made on this thread, in order, and written on a thread of its own while the next
// is made in a second strip's room; on this thread alone when the system gives no thread. Does
// not finish the sink. Precondition: the sink has the river's size.
template <class T, class Value, class Visit>
void write_held_values(const CompactRiver& river, LineSink<T>& sink, Value value, Visit visit)
{
    const int strip = result_strip_lines(sink);
    const int block_columns = sink.sparse_block_columns();
    const std::size_t room = static_cast<std::size_t>(strip) * static_cast<std::size_t>(river.columns());
    std::array<std::vector<T>, 2> values;
    values[0].assign(room, blank_value<T>());
    std::mutex mutex;
    std::condition_variable changed;
    std::array<std::optional<MadeStrip>, 2> made;  // each room's strip, made and not yet written
    std::array<std::optional<MadeStrip>, 2> last_made;  // the maker's own record of each room's strip
    bool all_made = false;
    std::exception_ptr failure;  // of the writer
    const auto write_in_turn = [&] {
        for (std::size_t n = 0;; n = 1 - n) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return made[n] || all_made; });
            if (!made[n])
                return;
            const MadeStrip next = std::move(*made[n]);
            lock.unlock();
            try {
                write_made_strip(sink, next, std::span<const T>(values[n]));
            } catch (...) {
                lock.lock();
                failure = std::current_exception();
                made = {};
                changed.notify_all();
                return;
            }
            lock.lock();
            made[n].reset();
            changed.notify_all();
        }
    };
    std::jthread writer;
    try {
        values[1].assign(room, blank_value<T>());
        writer = std::jthread(write_in_turn);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (!writer.joinable()) {
        for (int first = 0; first < river.lines(); first += strip)
            write_held_strip(river, sink, first, std::min(strip, river.lines() - first), std::span<T>(values[0]),
                             value, visit);
        return;
    }
    const auto stop_writer = [&] {
        {
            const std::lock_guard lock(mutex);
            all_made = true;
        }
        changed.notify_all();
        writer.join();
    };
    try {
        std::size_t n = 0;
        for (int first = 0; first < river.lines(); first += strip, n = 1 - n) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !made[n] || failure; });
                if (failure)
                    break;
            }
            // The room's last strip is written: its held pixels are made blank here, which leaves
            // the writer the converting and writing alone.
            if (last_made[n])
                blank_made_strip(river, *last_made[n], std::span<T>(values[n]));
            MadeStrip next = make_held_strip(river, block_columns, first, std::min(strip, river.lines() - first),
                                             std::span<T>(values[n]), value, visit);
            last_made[n] = MadeStrip{next.first_line, next.line_count, {}};
            {
                const std::lock_guard lock(mutex);
                made[n] = std::move(next);
            }
            changed.notify_all();
        }
    } catch (...) {
        stop_writer();
        throw;
    }
    stop_writer();
    if (failure)
        std::rethrow_exception(failure);
}

// Every pixel's altitude: the held pixel's, no_value elsewhere.
template <class Visit>
void write_altitudes(const CompactRiver& river, LineSink<std::int32_t>& sink, Visit visit)
{
    const auto altitudes = river.altitudes();
    write_held_values(river, sink, [&](std::size_t k) { return altitudes[k]; }, visit);
}
inline void write_altitudes(const CompactRiver& river, LineSink<std::int32_t>& sink)
{
    write_altitudes(river, sink, [](CompactRiver::Position, std::size_t) {});
}

}  // namespace talvane

#endif
