// The compact river against the whole rasters the batch run works on: the same walk, the same
// result pixel for pixel, the same passes and counts, on generated rivers with damaged inputs and
// on the edge cases; the edges filled; a second quantity carried through the fill; its index
// against counting; the strips the fill has made final, the result written beside the fill (a file
// taken in order among them), and held strips converted to another type.
#include "compact_river.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "converted_sink.h"
#include "facts.h"
#include "fill_while_writing.h"
#include "grids.h"
#include "line_buffers.h"
#include "linear_fill.h"
#include "pending_strips.h"
#include "random_draw.h"
#include "river_fill.h"
#include "river_generator.h"
#include "walk.h"

namespace talvane {
namespace {

using test::Draw;
using test::make_bytes;

// One input for both implementations. Only bytes equal to 1 count in the two rasters; other values
// are noise that has to be ignored. The altitudes have defaults so that the hand-drawn cases can
// list the rasters and the start alone.
struct RiverCase {
    Raster<unsigned char> mask, centerline;
    int start_line = 0, start_column = 0;
    double lower_m = 10.0, upper_m = 12.5;
};

// A pixel of the walk with the altitude it was given, in whole centimetres. The defaulted
// comparison lets two walks be compared as vectors, so order and length count as well as values.
struct WalkedPixel {
    int line, column, altitude_cm;
    friend bool operator==(const WalkedPixel&, const WalkedPixel&) = default;
};

// The walk on the rasters, as the batch run walks them; where it cannot start, the start alone.
std::vector<WalkedPixel> walk_on_rasters(const RiverCase& c)
{
    // A copy, because the trace is given a writable grid, and the case's own centerline must stay
    // intact for the fills and counts that read it afterwards.
    Raster<unsigned char> centerline = c.centerline;
    Raster<int> altitude(centerline.lines(), centerline.columns(), no_value);
    const int pixels = count_centerline_pixels(centerline.view());
    // Stands for a run whose trace is not attempted. walked_river applies the same limit check and
    // then sets just the start's altitude, so both sides must take this way out together.
    if (check_trace_limits(centerline.view(), pixels) != TraceLimit::ok)
        return {{c.start_line, c.start_column, centimetres(c.lower_m)}};
    // One place more than there are centerline pixels, because the loop below reads the path from
    // place 1: a path of three pixels takes places 1 to 3 of four, and place 0 is not read.
    const auto size = static_cast<std::size_t>(pixels) + 1;
    std::vector<int> lines(size), columns(size);
    std::vector<double> metres(size);
    const TraceOutcome walk =
        trace_centerline(centerline.grid(), {}, altitude.grid(), {}, {c.start_line, c.start_column, c.lower_m, c.upper_m},
                         {lines.data(), columns.data(), metres.data(), pixels + 1});
    std::vector<WalkedPixel> walked;
    for (std::size_t k = 1; k <= static_cast<std::size_t>(walk.points_reached); ++k)
        walked.push_back({lines[k], columns[k], altitude(lines[k], columns[k])});
    return walked;
}

// What a fill leaves behind, in a form both implementations can give: one altitude per raster
// pixel, no_value where none was set, and the two counts the fill reports.
struct FillResult {
    std::vector<int> altitude;  // line by line
    std::int64_t passes = 0, filled = 0;
};

// The linear fill on whole rasters. With a frame of one pixel that is neither river nor
// centerline around them, their own edges are filled from the neighbours inside them.
FillResult fill_on_rasters(const RiverCase& c, const std::vector<WalkedPixel>& walked, bool framed)
{
    // The margin is 1 with the frame and 0 without. Framed, a 3 by 5 raster becomes 5 by 7 and its
    // pixel 0,0 moves to 1,1, where it has eight neighbours and is no longer on the border that
    // the fill leaves alone. This is how the plain fill, which is given no option for edges,
    // yields the expected result for fill_edges.
    const int m = framed ? 1 : 0;
    const int lines = c.mask.lines(), columns = c.mask.columns();
    Raster<unsigned char> mask(lines + 2 * m, columns + 2 * m), centerline(lines + 2 * m, columns + 2 * m);
    Raster<int> altitude(lines + 2 * m, columns + 2 * m, no_value);
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            mask(i + m, j + m) = c.mask(i, j);
            centerline(i + m, j + m) = c.centerline(i, j);
        }
    for (const WalkedPixel& w : walked)
        altitude(w.line + m, w.column + m) = w.altitude_cm;
    const LinearFillOutcome outcome = fill_linear(mask.view(), centerline.grid(), altitude.grid());
    FillResult result{{}, outcome.passes, outcome.filled};
    // Reads back through the same offset, leaving the frame out, so the result has the size of the
    // case and lines up with the compact river's.
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j)
            result.altitude.push_back(altitude(i + m, j + m));
    return result;
}

// How many lines each source hands over, and the sink takes, at a time. Results must not depend on
// these numbers, so the tests vary them; mask and centerline can differ, which makes the reader
// line up strips of unequal height.
struct Strips {
    int mask = 1, centerline = 1, result = 1;
};

// The walk on the compact river, which must value the pixels that the walk on the rasters valued.
CompactRiver walked_river(const RiverCase& c, const std::vector<WalkedPixel>& walked, Strips strips)
{
    // Both sources end with this function, while the river is returned and used further. It
    // therefore has to take in all it needs during construction.
    test::GridSource mask(c.mask, strips.mask), centerline(c.centerline, strips.centerline);
    CompactRiver river(mask, centerline, c.start_line, c.start_column);
    const int pixels = static_cast<int>(river.centerline_pixels().size());
    if (check_trace_limits(river.lines(), river.columns(), pixels) != TraceLimit::ok) {
        // walked.front() is the start here, since walk_on_rasters returned it alone under the same
        // limit. The start can take an altitude even when neither raster has a 1 there, because
        // the river holds it in any case.
        river.set_altitude(c.start_line, c.start_column, walked.front().altitude_cm);
        return river;
    }
    const auto size = static_cast<std::size_t>(pixels) + 1;
    std::vector<int> lines(size), columns(size);
    std::vector<double> metres(size);
    const TraceOutcome walk = trace_centerline(river, {c.start_line, c.start_column, c.lower_m, c.upper_m},
                                               {lines.data(), columns.data(), metres.data(), pixels + 1});
    std::vector<WalkedPixel> got;
    for (std::size_t k = 1; k <= static_cast<std::size_t>(walk.points_reached); ++k) {
        // Walking clears a pixel's centerline mark in the compact river. Both things are looked up
        // after the walk: the mark must be gone, and the altitude is found through index_of, which
        // turns line and column into a place in the packed array.
        EXPECT_FALSE(river.is_centerline(lines[k], columns[k])) << "not marked";
        got.push_back({lines[k], columns[k], river.altitudes()[river.index_of(lines[k], columns[k])]});
    }
    EXPECT_EQ(got, walked);
    return river;
}

// The counterpart of fill_on_rasters: the same walk, fill and counts on the compact river. The
// sink gathers the strips into a whole raster, so pixels the river does not hold must come out as
// no_value to match.
FillResult fill_compact(const RiverCase& c, const std::vector<WalkedPixel>& walked, Strips strips, bool fill_edges)
{
    CompactRiver river = walked_river(c, walked, strips);
    const RiverFillOutcome outcome = fill_river(river, {fill_edges});
    test::VectorSink sink(c.mask.lines(), c.mask.columns(), strips.result);
    write_altitudes(river, sink);
    return {sink.values(), outcome.passes, outcome.filled};
}

// Both fills, with and without the edges, and the counts taken while reading.
void expect_same_as_rasters(const RiverCase& c, Strips strips)
{
    // The raster walk is done once; each compact fill walks again on a fresh river, checked
    // against it, because a fill changes the river it works on.
    const std::vector<WalkedPixel> walked = walk_on_rasters(c);
    for (const bool edges : {false, true}) {
        SCOPED_TRACE(edges ? "edges filled" : "edges not filled");
        const FillResult expected = fill_on_rasters(c, walked, edges);
        const FillResult got = fill_compact(c, walked, strips, edges);
        // Fatal checks end just this helper, so callers that loop over seeds ask HasFatalFailure()
        // and stop there.
        ASSERT_EQ(got.altitude, expected.altitude);
        ASSERT_EQ(got.passes, expected.passes);
        ASSERT_EQ(got.filled, expected.filled);
    }
    // A newly read river, neither walked nor filled, so its counts are those of the input.
    test::GridSource mask(c.mask, strips.mask), centerline(c.centerline, strips.centerline);
    const CompactRiver river(mask, centerline, c.start_line, c.start_column);
    EXPECT_EQ(river.river_pixels(), std::count(c.mask.cells().begin(), c.mask.cells().end(), 1));
    EXPECT_EQ(static_cast<int>(river.centerline_pixels().size()), count_centerline_pixels(c.centerline.view()));
    const CenterlineShape shape = centerline_shape(c.centerline.view());
    EXPECT_EQ(river.centerline_shape().forks, shape.forks);
    EXPECT_EQ(river.centerline_shape().staircase_corners, shape.staircase_corners);
}

// A generated river with what real inputs hold: stray byte values, gaps and stray pixels in the
// centerline, centerline pixels off the river, a start that is not the centerline's end.
RiverCase generated_case(std::uint32_t seed)
{
    // Everything is drawn from the seed, so a failing seed names one exact river. The order of the
    // draws is part of that: adding or moving one changes the rivers that the seeds stand for.
    Draw d(seed);
    const test::RiverShape shape{1 + d.below(3), d.below(3), d.below(3), 5 + d.below(40), d.below(3)};
    const int lines = 4 * shape.half_width + 16 + d.below(d.chance(20) ? 90 : 30);
    // Gives 16 to 65 columns, or in about one case in five 16 to 165, so that some lines are
    // longer than 64 or 128 pixels.
    const int columns = 16 + d.below(d.chance(20) ? 150 : 50);
    const test::SyntheticRiver river = test::make_river(lines, columns, shape, seed);
    RiverCase c{river.mask, river.centerline, river.start_line, river.start_column, river.start_altitude_m,
                river.start_altitude_m + 0.01 * d.below(2000)};
    if (d.chance(60)) {
        // In about 60 of 100 cases `stray` is drawn from 1 to 4. It is a percentage for mask
        // pixels and for centerline pixels that are 1, but a share of a thousand for the rest of
        // the centerline raster, which is mostly empty and would otherwise be covered with stray
        // pixels.
        const int stray = 1 + d.below(4);
        for (unsigned char& m : c.mask.cells())
            if (d.chance(stray))
                m = static_cast<unsigned char>(d.below(256));
        // A centerline pixel hit here keeps its 1 half the time and otherwise gets a random byte,
        // which mostly opens a gap; an empty one becomes 1 about half the time, a stray pixel.
        for (unsigned char& s : c.centerline.cells())
            if (s == 1 ? d.chance(stray) : d.below(1000) < stray)
                s = d.chance(50) ? static_cast<unsigned char>(d.below(256)) : 1;
    }
    if (d.chance(20)) {
        c.start_line = d.below(lines);
        c.start_column = d.below(columns);
    }
    return c;
}

TEST(CompactRiver, SameAsTheRastersOnGeneratedRivers)
{
    for (std::uint32_t seed = 1; seed <= 800; ++seed) {
        const RiverCase c = generated_case(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << c.mask.lines() << "x" << c.mask.columns());
        Draw d(seed + 100000);
        expect_same_as_rasters(c, {1 + d.below(c.mask.lines()), 1 + d.below(5), 1 + d.below(c.mask.lines())});
        if (HasFatalFailure())
            return;
    }
    // Small rivers that run off every border and along one, started from a corner or anywhere.
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        const test::SyntheticRiver r = test::make_messy_river(seed);
        SCOPED_TRACE(testing::Message() << "messy seed " << seed << ", " << r.mask.lines() << "x" << r.mask.columns());
        Draw d(seed + 200000);
        expect_same_as_rasters({r.mask, r.centerline, r.start_line, r.start_column, r.start_altitude_m, r.end_altitude_m},
                               {1 + d.below(r.mask.lines()), 1 + d.below(3), 1 + d.below(r.mask.lines())});
        if (HasFatalFailure())
            return;
    }
}

TEST(CompactRiver, SameAsTheRastersOnEdgeCases)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> mask, centerline;
        int start_line, start_column;
    };
    // Small shapes that a generator seldom draws. In the rasters of one line, one column and two
    // by two, each pixel lies on the border, so with the edges left alone nothing at all is
    // filled, and the edge fill has neighbours missing on several sides.
    const Case cases[] = {
        {"river across the whole raster", {"11111", "11111", "11111", "11111"}, {"00000", "11111", "00000", "00000"}, 1, 0},
        {"river on the edges only", {"11111", "10001", "10001", "11111"}, {"11100", "00000", "00000", "00000"}, 0, 0},
        {"no river", {"00000", "00000", "00000"}, {"00000", "01110", "00000"}, 1, 1},
        {"start off the centerline, in the river", {"011110", "011110", "011110"}, {"000000", "001110", "000000"}, 1, 1},
        {"start off the centerline and off the river", {"011110", "011110", "011110"}, {"000000", "001110", "000000"}, 0, 0},
        {"centerline outside the river", {"0000000", "0011100", "0000000"}, {"1111111", "0000000", "0000000"}, 0, 0},
        {"stray values", {"0121", "1511", "1:11"}, {"0000", "1500", "0011"}, 1, 0},
        {"one line", {"11111"}, {"01110"}, 0, 1},
        {"one column", {"1", "1", "1", "1"}, {"1", "1", "0", "0"}, 0, 0},
        {"two by two", {"11", "11"}, {"10", "01"}, 0, 0},
        {"river on all four borders, centerline along the last column from the lower right corner",
         {"111111", "110011", "100001", "111111"}, {"000001", "000001", "000001", "000001"}, 3, 5},
        {"centerline round the border from a corner", {"11111", "11111", "11111", "11111"},
         {"11111", "10001", "10001", "11111"}, 0, 0},
        {"start on the last line, centerline along it and up the first column", {"01110", "11111", "11111"},
         {"10000", "10000", "11111"}, 2, 3},
        {"lines across word boundaries",
         {"01111111111111111111111111111111111111111111111111111111111111111111111",
          "01111111111111111111111111111111111111111111111111111111111111111111111",
          "01111111111111111111111111111111111111111111111111111111111111111111110"},
         {"00000000000000000000000000000000000000000000000000000000000000000000000",
          "11111111111111111111111111111111111111111111111111111111111111111111111",
          "00000000000000000000000000000000000000000000000000000000000000000000000"},
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RiverCase river{make_bytes(c.mask), make_bytes(c.centerline), c.start_line, c.start_column};
        // One line, two lines, and a strip higher than any raster in the table, which brings the
        // whole raster in one go.
        for (const int strip : {1, 2, 100})
            expect_same_as_rasters(river, {strip, strip, strip});
    }
}

TEST(CompactRiver, RefusesRastersThatDoNotFit)
{
    const Raster<unsigned char> mask = make_bytes({"111", "111"}), other = make_bytes({"11", "11"});
    test::GridSource mask_source(mask), other_source(other), same_source(mask);
    EXPECT_THROW(CompactRiver(mask_source, other_source, 0, 0), std::invalid_argument);
    EXPECT_THROW(CompactRiver(mask_source, same_source, 2, 0), std::invalid_argument);
    EXPECT_THROW(CompactRiver(mask_source, same_source, 0, -1), std::invalid_argument);
}

// Read in bands on threads, a band whose read found no memory while the others held theirs is
// read again on the calling thread once they are gone; a band that fails so a second time, or that
// fails otherwise, ends the build with its error.
TEST(CompactRiver, BandsShortOfMemoryAreReadAgainAlone)
{
    enum class Failure { none, first_read_of_each_strip, every_read_of_one_band, unreadable };
    // Any strip from any thread; each band's first strip starts it.
    class ShortSource : public LineSource {
    public:
        ShortSource(const Raster<unsigned char>& raster, Failure failure) : raster_(raster), failure_(failure) {}
        int lines() const override { return raster_.lines(); }
        int columns() const override { return raster_.columns(); }
        int preferred_strip_lines() const override { return 1; }
        bool reads_in_any_order() const override { return true; }
        void read(int first_line, int line_count, std::uint8_t* out) override
        {
            {
                // Guards read_before_ and ends with the inner braces, so the copying below runs
                // outside it and reads can overlap. They share the raster, which is only read
                // here, and each writes to the buffer its caller gave.
                const std::lock_guard lock(mutex_);
                switch (failure_) {
                case Failure::none:
                    break;
                case Failure::first_read_of_each_strip:
                    if (read_before_.insert(first_line).second)
                        throw std::bad_alloc();
                    break;
                case Failure::every_read_of_one_band:
                    if (first_line == 64)
                        throw std::bad_alloc();
                    break;
                case Failure::unreadable:
                    if (first_line == 128)
                        throw std::runtime_error("unreadable strip");
                    break;
                }
            }
            const auto begin = raster_.cells().begin() + static_cast<std::ptrdiff_t>(first_line) * raster_.columns();
            std::copy(begin, begin + static_cast<std::ptrdiff_t>(line_count) * raster_.columns(), out);
        }

    private:
        const Raster<unsigned char>& raster_;
        Failure failure_;
        std::mutex mutex_;
        std::set<int> read_before_;
    };
    // Four bands of 64 lines, each a strip.
    const test::SyntheticRiver r = test::make_river(256, 1024, test::shape_for(256, 1024), 5);
    test::GridSource mask(r.mask), centerline(r.centerline);
    const CompactRiver alone(mask, centerline, r.start_line, r.start_column);
    const auto held = [](const CompactRiver& river) {
        std::vector<CompactRiver::Position> positions;
        river.for_each_held(0, river.lines(), [&](CompactRiver::Position p, std::size_t) { positions.push_back(p); });
        return positions;
    };

    ShortSource short_mask(r.mask, Failure::first_read_of_each_strip);
    ShortSource any_order_centerline(r.centerline, Failure::none);
    // Has to match the river built alone in positions, flags and counts, since a band read twice
    // must not leave pixels counted twice or out of order.
    const CompactRiver banded(short_mask, any_order_centerline, r.start_line, r.start_column, 4);
    EXPECT_EQ(held(banded), held(alone));
    EXPECT_TRUE(std::ranges::equal(banded.flags(), alone.flags()));
    EXPECT_EQ(banded.centerline_pixels(), alone.centerline_pixels());
    EXPECT_EQ(banded.river_pixels(), alone.river_pixels());
    EXPECT_EQ(banded.start_centerline_value(), alone.start_centerline_value());

    ShortSource never_enough(r.mask, Failure::every_read_of_one_band), unreadable(r.mask, Failure::unreadable);
    // Both tries of one band fail in the first build, so bad_alloc comes through. The second build
    // meets another kind of error, which comes out as it was thrown.
    EXPECT_THROW(CompactRiver(never_enough, any_order_centerline, r.start_line, r.start_column, 4), std::bad_alloc);
    EXPECT_THROW(CompactRiver(unreadable, any_order_centerline, r.start_line, r.start_column, 4), std::runtime_error);
}

// The index of every pixel and the neighbours of every held one, against counting, on rasters
// wide enough to span several blocks and superblocks of the rank.
// Every pixel's index, every held pixel's neighbours and the held pixels line by line and in runs,
// against counting over the rasters.
void expect_index_as_counted(const CompactRiver& river, const Raster<unsigned char>& mask,
                             const Raster<unsigned char>& centerline, int start_line, int start_column)
{
    const int lines = mask.lines(), columns = mask.columns();
    // What the river must hold: pixels that are 1 in either raster, and the start whatever its
    // values. contains() comes first, so the rasters are not read outside their bounds.
    const auto held = [&](int i, int j) {
        return mask.view().contains(i, j) &&
               (mask(i, j) == 1 || centerline(i, j) == 1 || (i == start_line && j == start_column));
    };
    std::size_t count = 0;
    std::vector<CompactRiver::Position> held_positions;
    for (int i = 0; i < lines; ++i) {
        // Expected runs of held pixels side by side. With columns 1, 2 and 4 held and indices
        // starting at 5, the line gives a run of length 2 at index 5 and one of length 1 at index
        // 7.
        std::vector<std::array<std::size_t, 3>> runs;  // position, index, length
        for (int j = 0; j < columns; ++j) {
            if (!held(i, j)) {
                ASSERT_EQ(river.index_of(i, j), CompactRiver::absent) << i << "," << j;
                continue;
            }
            const std::size_t k = river.index_of(i, j);
            // Held pixels are numbered from 0 line by line, left to right, without gaps.
            ASSERT_EQ(k, count++) << i << "," << j;
            held_positions.push_back(river.position(i, j));
            if (j > 0 && held(i, j - 1))
                ++runs.back()[2];
            else
                runs.push_back({static_cast<std::size_t>(river.position(i, j)), k, 1});
            const auto around = river.neighbour_indices(river.position(i, j), k);
            // Clockwise from the upper left, the order in which neighbour_indices must answer. On
            // the border these offsets lead one step outside the raster, so index_of is asked
            // about such places too.
            static constexpr int ring[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
            for (int n = 0; n < 8; ++n)
                ASSERT_EQ(around[static_cast<std::size_t>(n)], river.index_of(i + ring[n][0], j + ring[n][1]))
                    << i << "," << j << " neighbour " << n;
        }
        std::vector<std::array<std::size_t, 3>> found;
        river.for_each_held_run(i, [&](CompactRiver::Position p, std::size_t k, std::size_t length) {
            found.push_back({static_cast<std::size_t>(p), k, length});
        });
        ASSERT_EQ(found, runs) << "line " << i;
    }
    EXPECT_EQ(river.held_pixels(), count);
    std::vector<CompactRiver::Position> visited;
    river.for_each_held(0, lines, [&](CompactRiver::Position p, std::size_t k) {
        EXPECT_EQ(k, visited.size());
        visited.push_back(p);
    });
    EXPECT_EQ(visited, held_positions);
}

TEST(CompactRiver, IndexAndNeighboursAgreeWithCounting)
{
    // Lines, columns and the percentage of river: two rasters of few but long lines, one just past
    // 64 lines and 128 columns with very little river, and one nearly full.
    for (const auto [lines, columns, percent] : {std::array{3, 5000, 30}, {67, 131, 3}, {40, 200, 90}, {1, 9000, 50}}) {
        SCOPED_TRACE(testing::Message() << lines << "x" << columns);
        Draw d(static_cast<std::uint32_t>(lines * columns));
        Raster<unsigned char> mask(lines, columns), centerline(lines, columns);
        // Pixels that are not river get 0, 2 or 4, so an index that counted non-zero bytes instead
        // of ones would differ.
        for (unsigned char& m : mask.cells())
            m = d.chance(percent) ? 1 : static_cast<unsigned char>(d.below(3) * 2);
        for (unsigned char& s : centerline.cells())
            s = d.chance(percent / 3) ? 1 : 0;
        const int start_line = d.below(lines), start_column = d.below(columns);
        test::GridSource mask_source(mask, 7), centerline_source(centerline, 3);
        // On four threads: bands of rows of blocks dealt out to them in turn where they fit.
        const CompactRiver river(mask_source, centerline_source, start_line, start_column, 4);
        expect_index_as_counted(river, mask, centerline, start_line, start_column);
    }
}

// A file in blocks that tells which of a strip's blocks hold nothing and leaves them unread: the
// bytes there are whatever an earlier strip left, here ones, which must not count.
class SparseSource : public LineSource {
public:
    SparseSource(const Raster<unsigned char>& raster, int block_lines, int block_columns)
        : raster_(raster), block_lines_(block_lines), block_columns_(block_columns)
    {
    }
    int lines() const override { return raster_.lines(); }
    int columns() const override { return raster_.columns(); }
    int preferred_strip_lines() const override { return block_lines_; }
    void read(int first_line, int line_count, std::uint8_t* out) override
    {
        const auto begin = raster_.cells().begin() + static_cast<std::ptrdiff_t>(first_line) * columns();
        std::copy(begin, begin + static_cast<std::ptrdiff_t>(line_count) * columns(), out);
    }
    std::vector<ColumnRun> read_sparse(int first_line, int line_count, std::uint8_t* out) override
    {
        // Reads the true bytes first; the blocks reported empty are then overwritten with ones. A
        // river that looked at them would hold pixels it should not.
        read(first_line, line_count, out);
        std::vector<ColumnRun> empty;
        for (int first = 0; first < columns(); first += block_columns_) {
            // The last block may be narrower: 4100 columns in blocks of 64 leave 4 for it.
            const int count = std::min(block_columns_, columns() - first);
            // Looks at the whole strip's height, because a run is reported for all its lines
            // together. Only the value 1 makes a block count, so one with nothing but 2s is
            // reported empty.
            bool holds = false;
            for (int i = first_line; i < first_line + line_count; ++i)
                for (int j = first; j < first + count; ++j)
                    holds = holds || raster_(i, j) == 1;
            if (holds)
                continue;
            for (int l = 0; l < line_count; ++l)
                std::fill_n(out + static_cast<std::size_t>(l) * static_cast<std::size_t>(columns()) +
                                static_cast<std::size_t>(first),
                            count, std::uint8_t{1});
            // Joins a block to the run before it when they touch: with blocks of 100 columns,
            // empty ones at 0 and 100 give one run of 200 columns from 0.
            if (!empty.empty() && empty.back().first + empty.back().count == first)
                empty.back().count += count;
            else
                empty.push_back({first, count});
        }
        return empty;
    }
    double held_share() const override { return 0.01; }
    bool reads_in_any_order() const override { return true; }

private:
    const Raster<unsigned char>& raster_;
    int block_lines_, block_columns_;
};

// Blocks both files hold nothing in are passed over: the same index as counting over the rasters,
// on rasters mostly empty, with river across block borders, a centerline where the mask's block is
// empty and the other way round, and a start in a block neither holds anything in.
TEST(CompactRiver, BlocksHoldingNothingArePassedOver)
{
    for (const auto [lines, columns, block_lines, block_columns] :
         {std::array{300, 9000, 16, 100}, {130, 4100, 7, 64}, {64, 64, 64, 64}, {50, 20000, 5, 333}}) {
        SCOPED_TRACE(testing::Message() << lines << "x" << columns << " in blocks of " << block_lines << "x"
                                        << block_columns);
        Draw d(static_cast<std::uint32_t>(lines + columns));
        Raster<unsigned char> mask(lines, columns), centerline(lines, columns);
        // Blobs 0, 1, 3 and 4 go to the mask, and 2 and 5 to the centerline. Blobs 0 and 3 also
        // put centerline on about a tenth of their pixels, so there can be blocks where both
        // files, just one or neither holds anything.
        for (int blob = 0; blob < 6; ++blob) {
            const int i0 = d.below(lines), j0 = d.below(columns), h = 1 + d.below(12), w = 1 + d.below(150);
            for (int i = i0; i < std::min(lines, i0 + h); ++i)
                for (int j = j0; j < std::min(columns, j0 + w); ++j) {
                    (blob % 3 == 2 ? centerline : mask)(i, j) = d.chance(90) ? 1 : 2;
                    if (blob % 3 == 0 && d.chance(10))
                        centerline(i, j) = 1;
                }
        }
        const int start_line = d.below(lines), start_column = d.below(columns);
        SparseSource mask_source(mask, block_lines, block_columns), centerline_source(centerline, block_lines, block_columns);
        // On four threads: bands of rows of blocks dealt out to them in turn where they fit.
        const CompactRiver river(mask_source, centerline_source, start_line, start_column, 4);
        expect_index_as_counted(river, mask, centerline, start_line, start_column);
        test::GridSource dense_mask(mask), dense_centerline(centerline);
        const CompactRiver dense(dense_mask, dense_centerline, start_line, start_column);
        EXPECT_TRUE(std::ranges::equal(river.flags(), dense.flags()));
        EXPECT_EQ(river.centerline_pixels(), dense.centerline_pixels());
        EXPECT_EQ(river.river_pixels(), dense.river_pixels());
        EXPECT_EQ(river.start_centerline_value(), dense.start_centerline_value());
    }
}

// Each filled pixel's carried value, in doubles, the plain mean of its neighbours' values one
// layer before it, restated over whole rasters by breadth-first layers.
std::vector<double> carried_on_rasters(const RiverCase& c, const std::vector<WalkedPixel>& walked,
                                       const std::vector<double>& given, bool fill_edges)
{
    const int lines = c.mask.lines(), columns = c.mask.columns();
    const auto at = [&](int i, int j) { return static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(j); };
    std::vector<double> carried = given;
    // The layer in which a pixel gets its value: -1 until reached, 0 for the pixels the fill
    // starts from.
    std::vector<int> layer(carried.size(), -1);
    std::vector<std::pair<int, int>> frontier;
    // A start off the centerline is in the walk but is no source for the fill, so it is left out
    // here and can be filled like any river pixel.
    for (const WalkedPixel& w : walked)
        if (c.centerline(w.line, w.column) == 1 && w.altitude_cm != no_value) {
            layer[at(w.line, w.column)] = 0;
            frontier.push_back({w.line, w.column});
        }
    static constexpr int ring[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
    for (int k = 1; !frontier.empty(); ++k) {
        std::vector<std::pair<int, int>> next;
        for (const auto& [fi, fj] : frontier)
            for (const auto& r : ring) {
                const int i = fi + r[0], j = fj + r[1];
                const bool fillable = fill_edges ? c.mask.view().contains(i, j)
                                                 : i >= 1 && i < lines - 1 && j >= 1 && j < columns - 1;
                if (fillable && c.mask(i, j) == 1 && layer[at(i, j)] == -1) {
                    // Set when the pixel is found, not when its value is worked out, so it enters
                    // `next` once although several frontier pixels may touch it.
                    layer[at(i, j)] = k;
                    next.push_back({i, j});
                }
            }
        for (const auto& [i, j] : next) {
            double sum = 0.0;
            int count = 0;
            // Takes neighbours exactly one layer back, so values worked out earlier in this same
            // layer do not leak in. At least one such neighbour exists, the one that put the pixel
            // into `next`, so the count is not 0. The sum runs in ring order because the result is
            // compared for exact equality, and doubles added in another order can differ in the
            // last bit.
            for (const auto& r : ring)
                if (c.mask.view().contains(i + r[0], j + r[1]) && layer[at(i + r[0], j + r[1])] == k - 1) {
                    sum += carried[at(i + r[0], j + r[1])];
                    ++count;
                }
            carried[at(i, j)] = sum / count;
        }
        frontier = std::move(next);
    }
    return carried;
}

TEST(CompactRiver, CarriesASecondQuantityThroughTheFill)
{
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        const RiverCase c = generated_case(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const std::vector<WalkedPixel> walked = walk_on_rasters(c);
        // Pixels off the walk start at -1, so one that the fill does not reach keeps that value on
        // both sides. The walked pixels get a mix of line and column with factors that binary
        // fractions cannot hold exactly, which lets differences in rounding show.
        std::vector<double> given(c.mask.cells().size(), -1.0);
        for (const WalkedPixel& w : walked)
            given[static_cast<std::size_t>(w.line * c.mask.columns() + w.column)] = 0.37 * w.line + 1.1 * w.column;
        for (const bool edges : {false, true}) {
            const std::vector<double> expected = carried_on_rasters(c, walked, given, edges);
            CompactRiver river = walked_river(c, walked, {});
            std::vector<double> carried(river.held_pixels());
            river.for_each_held(0, river.lines(), [&](CompactRiver::Position p, std::size_t k) { carried[k] = given[p]; });
            fill_river(river, {edges}, carried);
            river.for_each_held(0, river.lines(), [&](CompactRiver::Position p, std::size_t k) {
                ASSERT_EQ(carried[k], expected[p]) << "pixel " << p << (edges ? ", edges filled" : "");
            });
        }
    }
}

// Every altitude, flag and carried value, and each layer's pixels, of the fill with every layer
// shared among threads, against the fill on the calling thread alone.
TEST(CompactRiver, LayersSharedAmongThreadsFillTheSame)
{
    struct Filled {
        std::vector<std::int32_t> altitudes;
        std::vector<std::uint8_t> flags;
        std::vector<double> carried;
        std::vector<std::vector<CompactRiver::Position>> layers;
        std::int64_t passes, filled;
        // Exact equality, of the doubles too: sharing the work must not change how a sum is
        // rounded.
        bool operator==(const Filled&) const = default;
    };
    const auto fill = [](const RiverCase& c, const std::vector<WalkedPixel>& walked, RiverFillOptions options) {
        CompactRiver river = walked_river(c, walked, {});
        Filled f;
        f.carried.resize(river.held_pixels());
        river.for_each_held(0, river.lines(), [&](CompactRiver::Position p, std::size_t k) {
            f.carried[k] = river.altitudes()[k] == no_value ? -1.0 : 0.37 * static_cast<double>(p);
        });
        const RiverFillOutcome outcome =
            fill_river(river, options, f.carried, [&](std::span<const FilledPixel> layer, std::int64_t) {
                // The layer's altitudes must already stand in the river when this is called. The
                // positions are sorted below because threads may deliver a layer's pixels in a
                // different order, and just which pixels it has is compared.
                auto& positions = f.layers.emplace_back();
                for (const FilledPixel& pixel : layer) {
                    positions.push_back(pixel.position);
                    EXPECT_EQ(pixel.altitude_cm, river.altitudes()[pixel.index]);
                }
                std::ranges::sort(positions);
            });
        f.altitudes.assign(river.altitudes().begin(), river.altitudes().end());
        f.flags.assign(river.flags().begin(), river.flags().end());
        f.passes = outcome.passes;
        f.filled = outcome.filled;
        return f;
    };
    std::vector<RiverCase> cases;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        cases.push_back(generated_case(seed));
        const test::SyntheticRiver r = test::make_messy_river(seed);
        cases.push_back({r.mask, r.centerline, r.start_line, r.start_column, r.start_altitude_m, r.end_altitude_m});
    }
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const std::vector<WalkedPixel> walked = walk_on_rasters(cases[n]);
        for (const bool edges : {false, true}) {
            const Filled alone = fill(cases[n], walked, {edges});
            // The 120 cases, each filled alone and with 2 to 8 threads for both edge settings,
            // make 1920 fills. The 1 in the options goes with sharing layers however small, since
            // rivers of this size have few large ones.
            for (int threads = 2; threads <= 8; ++threads)
                ASSERT_TRUE(fill(cases[n], walked, {edges, threads, 1}) == alone)
                    << "case " << n << ", " << threads << " threads" << (edges ? ", edges filled" : "");
        }
    }
}

// The layer after which each strip is final, as the counts tell it (0: before the fill, -1:
// never), against the layer that fills the strip's last pixel (0: none).
void expect_strips_final_after_their_last_pixel(const RiverCase& c, int strip_lines, bool edges)
{
    CompactRiver river = walked_river(c, walk_on_rasters(c), {});
    // Built after the walk and before the fill, because it has to foresee what the fill will still
    // change from the altitudes known by then.
    PendingStrips pending(river, {edges}, strip_lines);
    const auto strips = static_cast<std::size_t>(pending.strip_count());
    // Two accounts of the same thing: what PendingStrips says, and what the fill is seen to do.
    // With different defaults, a strip that is not declared final stays at -1 and cannot match any
    // entry of the other.
    std::vector<int> final_after(strips, -1), last_filled(strips, 0);
    for (const int s : pending.final_at_start())
        final_after[static_cast<std::size_t>(s)] = 0;
    const auto strip_pixels = static_cast<CompactRiver::Position>(strip_lines) * static_cast<CompactRiver::Position>(river.columns());
    int layer_number = 0;
    std::vector<int> now_final;
    fill_river(river, {edges}, {}, [&](std::span<const FilledPixel> layer, std::int64_t) {
        ++layer_number;
        for (const FilledPixel& pixel : layer)
            last_filled[static_cast<std::size_t>(pixel.position / strip_pixels)] = layer_number;
        now_final.clear();
        pending.take_layer(layer, now_final);
        for (const int s : now_final) {
            ASSERT_EQ(final_after[static_cast<std::size_t>(s)], -1) << "strip " << s << " final twice";
            final_after[static_cast<std::size_t>(s)] = layer_number;
        }
    });
    EXPECT_EQ(final_after, last_filled) << "strips of " << strip_lines << " lines" << (edges ? ", edges filled" : "");
    EXPECT_TRUE(pending.all_final());
}

TEST(PendingStrips, AStripIsFinalOnceTheFillHasFilledItsLastPixel)
{
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        const RiverCase c = generated_case(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << c.mask.lines() << "x" << c.mask.columns());
        Draw d(seed + 200000);
        for (const bool edges : {false, true})
            expect_strips_final_after_their_last_pixel(c, 1 + d.below(std::min(c.mask.lines(), 12)), edges);
        if (HasFatalFailure())
            return;
    }
    // The pond is river that no altitude can reach. It stays without a value, and its strips must
    // still become final; waiting for each river pixel to be filled would hold them up for good.
    const struct {
        const char* name;
        std::initializer_list<const char*> mask, centerline;
        int start_line, start_column;
    } cases[] = {
        // Two groups of river that only the centerline between them, off the mask, reaches.
        {"groups joined by the centerline alone",
         {"0000000", "1110111", "1110111", "1110111", "0000000"},
         {"0000000", "1111111", "0000000", "0000000", "0000000"}, 1, 0},
        {"a pond no known pixel reaches", {"000000", "111000", "111011", "111011", "000000"},
         {"000000", "111000", "000000", "000000", "000000"}, 1, 0},
        {"river on the edges only", {"11111", "10001", "10001", "11111"}, {"11100", "00000", "00000", "00000"}, 0, 0},
        {"runs across word boundaries",
         {"01111111111111111111111111111111111111111111111111111111111111111111111",
          "01111111111111111111111111111111111111111111111111111111111111111111111",
          "01111111111111111111111111111111111111111111111111111111111111111111110",
          "00000000000000000000000000000000000000000000000000000000000000000000000"},
         {"00000000000000000000000000000000000000000000000000000000000000000000000",
          "11111111111111111111111111111111111111111111111111111111111111111111111",
          "00000000000000000000000000000000000000000000000000000000000000000000000",
          "00000000000000000000000000000000000000000000000000000000000000000000000"},
         1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RiverCase river{make_bytes(c.mask), make_bytes(c.centerline), c.start_line, c.start_column};
        for (const int strip : {1, 2, 3})
            for (const bool edges : {false, true})
                expect_strips_final_after_their_last_pixel(river, strip, edges);
    }
}

// Strips written while the fill goes on, each as the writer found it in the river.
struct WrittenStrips {
    std::vector<int> altitude;  // line by line, 1 (neither no_value nor an altitude) where nothing was written
    std::vector<int> order;     // the strips' first lines, as written whole or patched
    int drafts = 0;
};

// Written as a file written in place is, with drafts and patches when drafting; drafted_ahead:
// strips from the top drafted before the fill.
WrittenStrips fill_while_writing(const RiverCase& c, int strip_lines, bool edges, bool drafting, int drafted_ahead = 0)
{
    CompactRiver river = walked_river(c, walk_on_rasters(c), {});
    WrittenStrips written{std::vector<int>(c.mask.cells().size(), 1), {}};
    const auto altitudes = river.altitudes();
    const auto columns = static_cast<std::size_t>(c.mask.columns());
    const auto blank = [&](int first, int count) {
        const auto begin = written.altitude.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(first) * columns);
        std::fill_n(begin, static_cast<std::size_t>(count) * columns, no_value);
    };
    // Writes held pixels alone and notes the strip. Over a strip that was not blanked first it
    // would leave the initial 1s in between, so a patch without a draft shows up in the
    // comparison.
    const auto write_held = [&](int first, int count) {
        written.order.push_back(first);
        river.for_each_held(first, count, [&](CompactRiver::Position p, std::size_t k) {
            written.altitude[p] = altitudes[k];
        });
    };
    StripWriting writing{strip_lines,
                         [&](int first, int count) {
                             blank(first, count);
                             write_held(first, count);
                         },
                         {},
                         {},
                         {},
                         {}};
    // With drafting, a strip can be blanked early and get its held values once it is final;
    // without it, these callbacks stay empty and strips go through the whole write.
    if (drafting) {
        writing.draft = [&](int first, int count) {
            ++written.drafts;
            blank(first, count);
        };
        writing.patch = write_held;
        // These strips are blanked directly and not counted in `drafts`, so that number tells of
        // drafts made during the fill. drafted_from_top then reports how many are done.
        for (int first = 0; first < std::min(drafted_ahead * strip_lines, c.mask.lines()); first += strip_lines)
            blank(first, std::min(strip_lines, c.mask.lines() - first));
        writing.drafted_from_top = [drafted_ahead] { return drafted_ahead; };
    }
    fill_river_while_writing(river, {edges}, {}, std::span(&writing, 1));
    return written;
}

TEST(FillWhileWriting, EveryStripWrittenOnceWithTheValuesOfTheWholeFill)
{
    int drafts = 0;
    for (std::uint32_t seed = 1; seed <= 120; ++seed) {
        const RiverCase c = generated_case(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Draw d(seed + 300000);
        const int strip_lines = 1 + d.below(std::min(c.mask.lines(), 12));
        const bool edges = d.chance(50);
        const bool drafting = d.chance(50);
        // Some strips, or all, drafted before the fill, as while the river is read.
        const int strips = (c.mask.lines() + strip_lines - 1) / strip_lines;
        // Rounding up counted a short last strip: 50 lines in strips of 12 are 5 strips. The draw
        // goes up to that number, so all strips may be drafted.
        const int drafted_ahead = drafting && d.chance(50) ? d.below(strips + 1) : 0;
        const WrittenStrips written = fill_while_writing(c, strip_lines, edges, drafting, drafted_ahead);
        drafts += written.drafts;
        EXPECT_EQ(written.altitude, fill_compact(c, walk_on_rasters(c), {}, edges).altitude);
        std::vector<int> firsts = written.order, every;
        for (int first = 0; first < c.mask.lines(); first += strip_lines)
            every.push_back(first);
        std::sort(firsts.begin(), firsts.end());
        ASSERT_EQ(firsts, every);
    }
    // Guards against a run in which no strip was drafted during the fill, which would leave that
    // path untested.
    EXPECT_GT(drafts, 0);
}

// A file taken in order beside one in any order: its own strips, from the top down, each holding
// the values of the whole fill.
TEST(FillWhileWriting, AFileInOrderTakesItsOwnStripsFromTheTop)
{
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const RiverCase c = generated_case(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Draw d(seed + 500000);
        const int fill_lines = 1 + d.below(std::min(c.mask.lines(), 8));
        const int own_lines = 1 + d.below(std::min(c.mask.lines(), 12));
        const bool edges = d.chance(50);
        CompactRiver river = walked_river(c, walk_on_rasters(c), {});
        const auto altitudes = river.altitudes();
        std::vector<int> written(c.mask.cells().size(), 1), firsts;
        const auto in_any_order = [](int, int) {};
        const auto in_order = [&](int first, int count) {
            EXPECT_EQ(count, std::min(own_lines, c.mask.lines() - first));
            firsts.push_back(first);
            const auto begin = written.begin() + static_cast<std::ptrdiff_t>(first) * c.mask.columns();
            std::fill_n(begin, static_cast<std::size_t>(count) * static_cast<std::size_t>(c.mask.columns()), no_value);
            river.for_each_held(first, count, [&](CompactRiver::Position p, std::size_t k) { written[p] = altitudes[k]; });
        };
        const StripWriting writings[] = {{fill_lines, in_any_order, {}, {}, {}, {}, false},
                                         {own_lines, in_order, {}, {}, {}, {}, true}};
        fill_river_while_writing(river, {edges}, {}, writings);
        EXPECT_EQ(written, fill_compact(c, walk_on_rasters(c), {}, edges).altitude);
        std::vector<int> every;
        for (int first = 0; first < c.mask.lines(); first += own_lines)
            every.push_back(first);
        EXPECT_EQ(firsts, every);
    }
}

// The pages of a file written in place: a draft of no_value, then the held pixels' pages over it.
TEST(FillWhileWriting, HeldPagesOverADraftGiveTheWholeStrip)
{
    struct RecordedFile : PixelRunWriter<std::int32_t> {
        std::vector<std::int32_t> values;
        std::vector<std::pair<std::uint64_t, std::size_t>> writes;
        void write_pixels(std::uint64_t first, std::size_t count, const std::int32_t* v) override
        {
            writes.emplace_back(first, count);
            std::copy_n(v, count, values.begin() + static_cast<std::ptrdiff_t>(first));
        }
    };
    for (const int columns : {700, 1024, 3000}) {
        SCOPED_TRACE(testing::Message() << columns << " columns");
        // Held pixels scattered over three pages of a line, one pair a page apart, and one on the
        // strip's last pixel.
        const int lines = 9, strip = 3;
        Raster<unsigned char> mask(lines, columns), centerline(lines, columns);
        // The last place is the end of the second strip, whose page may be cut short there. For
        // these widths the places stay below 9 times the columns, so the remainder changes
        // nothing; it keeps the index inside the raster for narrower ones.
        for (const int p : {columns + 5, columns + 1500, columns + 1501, 4 * columns + 2100, 6 * columns - 1})
            mask.cells()[static_cast<std::size_t>(p % (lines * columns))] = 1;
        test::GridSource mask_source(mask), centerline_source(centerline);
        CompactRiver river(mask_source, centerline_source, 0, 0);
        const auto altitudes = river.altitudes();
        // Six different altitudes, 1000 to 1005, as the start at 0,0 is held besides the five
        // marked pixels; a value written to the wrong pixel cannot pass for another.
        for (std::size_t k = 0; k < river.held_pixels(); ++k)
            altitudes[k] = static_cast<std::int32_t>(1000 + k);

        std::vector<std::int32_t> whole(mask.cells().size(), no_value);
        river.for_each_held(0, lines, [&](CompactRiver::Position p, std::size_t k) { whole[p] = altitudes[k]; });
        RecordedFile file;
        file.values.assign(whole.size(), no_value);
        std::vector<std::int32_t> buffer(static_cast<std::size_t>(strip * columns), no_value);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
        int visited = 0;
        // The buffer and the run list are used again for each strip. The buffer must come back all
        // no_value, which is checked at the end, since the next strip relies on blank ground.
        for (int first = 0; first < lines; first += strip)
            write_held_pages(river, file, first, strip, buffer, runs, [&](std::size_t k) { return altitudes[k]; },
                             [&](CompactRiver::Position, std::size_t) { ++visited; });
        EXPECT_EQ(file.values, whole);
        EXPECT_EQ(visited, static_cast<int>(river.held_pixels()));
        EXPECT_EQ(buffer, std::vector<std::int32_t>(buffer.size(), no_value));
        const auto strip_pixels = static_cast<std::uint64_t>(strip * columns);
        for (const auto& [first, count] : file.writes) {
            // A page is 1024 values of four bytes, 4096 bytes. With 700 columns a strip has 2100
            // pixels, so the second covers 2100 to 4199: pixel 2200 may be written as a run from
            // 2100, the strip's start, up to 3072, a page border. Runs must not cross into the
            // next strip, which in a real fill may not be final yet.
            const std::uint64_t strip_begin = first / strip_pixels * strip_pixels;
            const std::uint64_t strip_end = strip_begin + strip_pixels;
            EXPECT_TRUE(first % 1024 == 0 || first == strip_begin) << first;
            EXPECT_TRUE((first + count) % 1024 == 0 || first + count == strip_end) << first + count;
            EXPECT_LE(first + count, strip_end);
        }
    }
}

// A result taken in order is written on a thread of its own: a strip it fails to write ends the
// writing with that error, on the caller's thread, and no strip is written after it.
TEST(HeldValues, AFailedWriteInOrderEndsItWithItsError)
{
    // A channel along the middle of 200 lines, in strips of 32 lines of 1000 columns.
    Raster<unsigned char> mask(200, 1000), centerline(200, 1000);
    for (int i = 90; i < 110; ++i)
        for (int j = 0; j < 1000; ++j)
            mask(i, j) = 1;
    for (int j = 0; j < 1000; ++j)
        centerline(100, j) = 1;
    test::GridSource mask_source(mask), centerline_source(centerline);
    const CompactRiver river(mask_source, centerline_source, 100, 0);
    class FailingSink : public test::VectorSink {
    public:
        using VectorSink::VectorSink;
        int writes = 0;
        void write(int first_line, int line_count, const std::int32_t* values) override
        {
            // Counted before throwing, so the failed write is included and the final count of 3
            // shows that none came after it.
            if (++writes == 3)
                throw std::runtime_error("cannot write 'r.tif': Input/output error");
            VectorSink::write(first_line, line_count, values);
        }
    } sink(200, 1000, 1);
    ASSERT_LT(result_strip_lines(sink) * 3, 200) << "too few strips";
    try {
        write_altitudes(river, sink);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot write 'r.tif': Input/output error");
    }
    EXPECT_EQ(sink.writes, 3);
}

// Drafted ahead: strips from the top in order until stopped, every one when not stopped sooner; a
// failed draft is the stop's error.
TEST(FillWhileWriting, DraftsAheadFromTheTopUntilStopped)
{
    // Filled by the drafting thread and read here after stop(), which must not return while a
    // draft is still running.
    std::vector<std::pair<int, int>> drafted;
    std::atomic<int> count{0};
    DraftsAhead all(3, 10, [&](int first, int lines) {
        drafted.emplace_back(first, lines);
        ++count;
    });
    // Waits for all four strips, as stop() could otherwise cut the drafting short. Ten lines in
    // strips of 3 give starts 0, 3, 6 and 9, the last with one line.
    while (count.load() < 4)
        std::this_thread::yield();
    EXPECT_EQ(all.stop(), 4);
    EXPECT_EQ(drafted, (std::vector<std::pair<int, int>>{{0, 3}, {3, 3}, {6, 3}, {9, 1}}));

    std::atomic<bool> failed{false};
    DraftsAhead failing(1, 10, [&](int first, int) {
        // The third draft fails. The flag goes up just before the throw, so the loop below ends
        // when the error is certain, and stop() is what hands it over to this thread.
        if (first == 2) {
            failed = true;
            throw std::runtime_error("cannot write 'r.raw': Input/output error");
        }
    });
    while (!failed.load())
        std::this_thread::yield();
    EXPECT_THROW(
        {
            try {
                failing.stop();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "cannot write 'r.raw': Input/output error");
                throw;
            }
        },
        std::runtime_error);
}

// Held strips converted to a file that cannot leave blocks out: the held columns converted, the
// blanks it keeps between strips blank again after each, and a draft all blank.
TEST(ConvertedSink, HeldStripsGiveEveryPixelConverted)
{
    const int lines = 90, columns = 1000;  // strips of 16 lines; blocks of 64 columns, the last one short
    Draw d(77);
    Raster<unsigned char> mask(lines, columns), centerline(lines, columns);
    for (int blob = 0; blob < 40; ++blob) {
        const int i0 = d.below(lines), j0 = d.below(columns), h = 1 + d.below(5), w = 1 + d.below(90);
        for (int i = i0; i < std::min(lines, i0 + h); ++i)
            for (int j = j0; j < std::min(columns, j0 + w); ++j)
                mask(i, j) = 1;
    }
    // Holds the corner in any case, where the short last strip of 10 lines meets the short last
    // block of 40 columns.
    mask(lines - 1, columns - 1) = 1;
    test::GridSource mask_source(mask), centerline_source(centerline);
    const CompactRiver river(mask_source, centerline_source, 0, 0);
    std::vector<double> distances(river.held_pixels());
    // Each seventh held pixel is known but blank. The rest are quarters, exact in binary, so
    // rounding is predictable: k = 2 gives 0.5 and becomes 1, k = 10 gives 2.5 and becomes 3.
    for (std::size_t k = 0; k < distances.size(); ++k)
        distances[k] = k % 7 == 0 ? blank_value<double>() : 0.25 * static_cast<double>(k);
    // A double differs from itself only when it is NaN, so a blank distance is caught before
    // rounding, where NaN has no meaningful result.
    const auto whole = [](double distance) {
        return distance != distance ? no_value : static_cast<std::int32_t>(std::lround(distance));
    };
    std::vector<std::int32_t> expected(mask.cells().size(), no_value);
    river.for_each_held(0, lines, [&](CompactRiver::Position p, std::size_t k) { expected[p] = whole(distances[k]); });

    auto file = std::make_unique<test::VectorSink>(lines, columns);
    // The sink takes over the file below; this reference stays valid because the object itself
    // does not move and the sink lives to the end of the test.
    const test::VectorSink& written = *file;
    const auto sink = converted_sink<double, std::int32_t>(std::move(file), whole);
    ASSERT_GT(sink->sparse_block_columns(), 0);
    write_held_values(river, *sink, [&](std::size_t k) { return distances[k]; }, [](CompactRiver::Position, std::size_t) {});
    EXPECT_EQ(written.values(), expected);

    auto drafted = std::make_unique<test::VectorSink>(lines, columns);
    const test::VectorSink& draft = *drafted;
    const auto draft_sink = converted_sink<double, std::int32_t>(std::move(drafted), whole);
    const std::vector<double> blank(static_cast<std::size_t>(lines * columns), blank_value<double>());
    // No held columns are listed, so this is a draft: each pixel must turn into the file's own
    // no_value.
    draft_sink->write_sparse(0, lines, blank.data(), {});
    EXPECT_EQ(draft.values(), std::vector<std::int32_t>(blank.size(), no_value));
}

// A failing file among two stops the fill and the other file's writer alike.
TEST(FillWhileWriting, AFailedWriteOrFillEndsItWithItsError)
{
    const RiverCase c = generated_case(3);
    for (const auto& [fail_at, beside_another] : {std::pair{1, false}, {3, false}, {3, true}}) {
        SCOPED_TRACE(testing::Message() << "failing at " << fail_at << (beside_another ? ", beside another" : ""));
        CompactRiver river = walked_river(c, walk_on_rasters(c), {});
        int writes = 0;
        // Strips of one line, so the river has more than the three that the failing writes need.
        // The callback counts by reference, so the copy put into the vector below counts into the
        // same variable.
        const StripWriting failing{1,
                                   [&](int, int) {
                                       if (++writes == fail_at)
                                           throw std::runtime_error("cannot write 'r.raw': Input/output error");
                                   },
                                   {},
                                   {},
                                   {},
                                   {}};
        const StripWriting other{1, [](int, int) {}, {}, {}, {}, {}};
        const std::vector<StripWriting> writings =
            beside_another ? std::vector{other, failing} : std::vector{failing};
        EXPECT_THROW(
            {
                try {
                    fill_river_while_writing(river, {}, {}, writings);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "cannot write 'r.raw': Input/output error");
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_EQ(writes, fail_at);

        // A new river, as the fill above may have stopped partway. This time the layer callback
        // throws, and its error must come out although the writing side works without fault.
        CompactRiver stopped = walked_river(c, walk_on_rasters(c), {});
        const StripWriting writing{1, [](int, int) {}, {}, {}, {}, {}};
        EXPECT_THROW(fill_river_while_writing(stopped, {}, {}, std::span(&writing, 1),
                                              [](std::span<const FilledPixel>, std::int64_t) { throw std::bad_alloc(); }),
                     std::bad_alloc);
    }
}

}  // namespace
}  // namespace talvane
