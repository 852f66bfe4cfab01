// The pass-by-pass fill: the worked case, truncated means, unreachable groups, which pixels count
// as known, and what the fill reports to its trace.
#include "fill.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "fill_case.h"

namespace talvane {
namespace {

using test::FillCase;
using test::make_bytes;

// Builds small rasters from digit strings, runs the fill on them and compares altitudes, known
// flags, pass counts and reported events with values worked out by hand. A case starts with
// centerline pixels that already hold an altitude in centimetres; each pass gives unknown river
// pixels the mean of the neighbours known before that pass, and the last pass is the one that
// fills nothing. Two kinds of trace listen to the fill: one keeps events as text lines, the other
// prints them to a stream with pauses. X stands for a pixel without an altitude in the tables.
constexpr int X = no_value;

// The worked case: river on lines 1 and 2, the walk's values on line 0.
FillCase worked_case()
{
    FillCase c(make_bytes({"000000", "111111", "111111"}), make_bytes({"011100", "000000", "000000"}));
    c.altitude(0, 1) = 1000;
    c.altitude(0, 2) = 1001;
    c.altitude(0, 3) = 1003;
    return c;
}

TEST(Fill, WorkedCase)
{
    FillCase c = worked_case();
    EXPECT_EQ(c.run(), 2);
    // Edge pixels are river too but never scanned.
    EXPECT_EQ(c.altitude.cells(), (std::vector<int>{X, 1000, 1001, 1003, X, X,  //
                                                    X, 1000, 1001, 1002, 1003, X,  //
                                                    X, X, X, X, X, X}));
    // The provisional rasters must end equal to the final ones, so the results of the last filling
    // pass have to be carried over.
    EXPECT_EQ(c.known.cells(), c.known_prov.cells());
    EXPECT_EQ(c.altitude.cells(), c.altitude_prov.cells());
}

TEST(Fill, MeanOfKnownNeighboursTruncatedTowardZero)
{
    struct Case {
        const char* name;
        std::vector<int> around;  // the eight neighbours of (1, 1), clockwise from the upper left; X = not centerline
        int expected;
    };
    // Negative sums tell truncation from rounding down: -2001 / 2 gives -1000, not -1001. In the
    // case of large values the sum is 4294966600, beyond a 32-bit int, although the mean
    // 2147483300 fits.
    const Case cases[] = {
        {"2001 by 2", {1000, 1001, X, X, X, X, X, X}, 1000},
        {"-2001 by 2", {-1000, X, X, X, X, X, X, -1001}, -1000},
        {"3004 by 3", {X, X, 1000, 1001, 1003, X, X, X}, 1001},
        {"-5 by 3 (sign of the sum decides)", {-9, X, 2, X, X, X, 2, X}, -1},
        {"all eight", {1, 2, 3, 4, 5, 6, 7, 9}, 4},
        {"large values", {2147483000, 2147483600, X, X, X, X, X, X}, 2147483300},
    };
    // Entry n is the position of around[n], so both lists must keep the same clockwise order.
    const int offsets[8][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // In a 3 by 3 raster only (1, 1) is off the edge, so it is the single pixel the fill
        // scans, and the eight around it serve purely as sources.
        FillCase c(make_bytes({"000", "010", "000"}), Raster<unsigned char>(3, 3));
        for (int n = 0; n < 8; ++n)
            if (k.around[static_cast<std::size_t>(n)] != X) {
                // A neighbour needs both the centerline mark and an altitude to count; entries of
                // X get neither.
                c.centerline(offsets[n][0], offsets[n][1]) = 1;
                c.altitude(offsets[n][0], offsets[n][1]) = k.around[static_cast<std::size_t>(n)];
            }
        // One pass stores the mean and a second one finds no more pixels to fill.
        EXPECT_EQ(c.run(), 2);
        EXPECT_EQ(c.altitude(1, 1), k.expected);
    }
}

TEST(Fill, WhichPixelsCountAsKnown)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> mask, centerline;
        // One entry per pixel, so the length must be lines times columns of the mask.
        std::vector<int> walk;  // the walk's values, line by line
        std::vector<int> expected;
        std::initializer_list<const char*> walk_marks = {};  // 255 where the walk passed, when given
    };
    // The walked start inside the river shows why the centerline mark matters. Pass 1 gives (1, 2)
    // the value 800 from (1, 3) alone; if the 500 at (1, 1) counted too, the mean would be 650.
    // Pass 2 then replaces that 500 by 800.
    const Case cases[] = {
        // The centerline pixel at (1, 1) was never reached: it enters no mean, and as a river
        // pixel it is filled from (1, 2).
        {"unreached centerline pixel",
         {"0000", "0110", "0000"},
         {"0000", "0110", "0000"},
         {X, X, X, X, X, X, 1200, X, X, X, X, X},
         {X, X, X, X, X, 1200, 1200, X, X, X, X, X}},
        // A start point off the centerline holds the walk's value but is no neighbour; inside the
        // river it is filled like any other pixel.
        {"walked start off the centerline, in the river",
         {"00000", "01110", "00000"},
         {"00000", "00010", "00000"},
         {X, X, X, X, X, X, 500, X, 800, X, X, X, X, X, X},
         {X, X, X, X, X, X, 800, 800, 800, X, X, X, X, X, X}},
        {"walked start off the centerline, outside the river",
         {"00000", "00110", "00000"},
         {"00000", "00010", "00000"},
         {X, X, X, X, X, X, 500, X, 800, X, X, X, X, X, X},
         {X, X, X, X, X, X, 500, 800, 800, X, X, X, X, X, X}},
        // Centerline pixels outside the river still give their altitude; non-river pixels never
        // receive one, however many known neighbours they have.
        {"centerline beside the river",
         {"00000", "00100", "00000"},
         {"01000", "00000", "00010"},
         {X, 100, X, X, X, X, X, X, X, X, X, X, X, 300, X},
         {X, 100, X, X, X, X, X, 200, X, X, X, X, X, 300, X}},
        // With the walk's marks, a pixel it valued at the no-value marker (-999.99 m) is known
        // and counts; the unreached one beside it does not.
        {"walked at the no-value marker, with the walk's marks",
         {"0000", "0010", "0000"},
         {"0111", "0000", "0000"},
         {X, -100000, X, X, X, X, X, X, X, X, X, X},
         {X, -100000, X, X, X, X, -99999, X, X, X, X, X},
         {"0\xff\xff" "1", "0000", "0000"}},
        // Only the value 1 marks a centerline pixel.
        {"centerline bytes other than 1",
         {"000", "010", "000"},
         {"\xff" "20", "000", "000"},
         {100, 200, X, X, X, X, X, X, X},
         {100, 200, X, X, X, X, X, X, X}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FillCase c(make_bytes(k.mask), make_bytes(k.centerline));
        // This replaces the whole altitude raster, including the pixels that have no value.
        c.altitude.cells() = k.walk;
        FillRasters rasters = c.rasters();
        // The raster is declared outside the condition because the view taken from it must stay
        // valid until the fill has returned.
        const Raster<unsigned char> marks = make_bytes(k.walk_marks);
        // Without marks, the altitude itself decides whether the walk reached a centerline pixel.
        // In the case with marks the sum is -100000 + -99999 = -199999 over two neighbours, which
        // truncates to -99999. Going by the altitude would drop the second neighbour and give
        // -100000.
        if (k.walk_marks.size() != 0)
            rasters.walk_marks = marks.view();
        propagate_means(rasters);
        EXPECT_EQ(c.altitude.cells(), k.expected);
    }
}

TEST(Fill, UnreachedCenterlinePixelIsFlaggedUnknown)
{
    // Two centerline pixels, of which only (0, 0) gets an altitude. The mask holds no river, so
    // nothing can change the flags after the start.
    FillCase c(make_bytes({"000", "000", "000"}), make_bytes({"110", "000", "000"}));
    c.altitude(0, 0) = 100;
    std::vector<unsigned char> flags_after_start;
    // A local struct cannot use the variables of the test directly, so it reaches them through two
    // pointers, which must be set before the run.
    struct Probe : FillTrace {
        FillCase* fill;
        std::vector<unsigned char>* seen;
        // The copy is taken here because this event comes before the first pass, when the flags
        // show just the starting state.
        void fill_started() override { *seen = fill->known_prov.cells(); }
    } probe;
    probe.fill = &c;
    probe.seen = &flags_after_start;
    c.run(probe);
    EXPECT_EQ(flags_after_start, (std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    // With no river pixel to fill, the final flags must still be those seen at the start.
    EXPECT_EQ(c.known.cells(), flags_after_start);
}

// Records the fill's report as one text line per event.
struct RecordingTrace : FillTrace {
    std::vector<std::string> events;
    // The fill reports how many pixels were filled but not the number of the pass, so the trace
    // counts passes itself.
    int pass = 0;
    void add(std::string e) { events.push_back(std::move(e)); }
    void fill_started() override { add("start"); }
    // The count belongs to the pass before; ahead of the first pass the fill reports 500 instead.
    void pass_started(int filled) override { add("pass " + std::to_string(++pass) + " after " + std::to_string(filled)); }
    void pixel_examined(int i, int j, int mask, int known) override
    {
        add("examine " + std::to_string(i) + "," + std::to_string(j) + " mask " + std::to_string(mask) + " known " +
            std::to_string(known));
    }
    void unknown_river_pixel() override { add("unknown river"); }
    void neighbour_counted(int order, int count, double sum_cm) override
    {
        // The sum arrives as a double; the cast drops the decimals that to_string would otherwise
        // add.
        add("neighbour " + std::to_string(order) + " count " + std::to_string(count) + " sum " +
            std::to_string(static_cast<long long>(sum_cm)));
    }
    void mean_stored(int i, int j, double mean_cm, int filled) override
    {
        // The mean is reported before truncation and prints with six decimals, while the raster
        // receives the integer.
        add("mean " + std::to_string(i) + "," + std::to_string(j) + " = " + std::to_string(mean_cm) + " filled " +
            std::to_string(filled));
    }
};

TEST(Fill, ReportsEveryStepInOrder)
{
    FillCase c(make_bytes({"0000", "0110", "0000"}), make_bytes({"0001", "0000", "1000"}));
    c.altitude(0, 3) = 300;
    c.altitude(2, 0) = -101;
    RecordingTrace t;
    EXPECT_EQ(c.run(t), 2);
    // Neighbours are numbered 1 to 8 clockwise from the upper left, so (2, 0) is number 7 of (1,
    // 1) and (0, 3) is number 3 of (1, 2). No event shows (1, 1) as neighbour 8 of (1, 2), because
    // it was filled in the same pass. In pass 2 both pixels are known, so they are examined and
    // nothing more.
    const std::vector<std::string> expected{
        "start",
        "pass 1 after 500",
        "examine 1,1 mask 1 known 0",
        "unknown river",
        "neighbour 7 count 1 sum -101",
        "mean 1,1 = -101.000000 filled 1",
        "examine 1,2 mask 1 known 0",
        "unknown river",
        "neighbour 3 count 1 sum 300",
        "mean 1,2 = 300.000000 filled 2",
        "pass 2 after 2",
        "examine 1,1 mask 1 known 1",
        "examine 1,2 mask 1 known 1",
    };
    EXPECT_EQ(t.events, expected);
}

TEST(Fill, CutOffGroupIsTriedEveryPassAndStaysUnvalued)
{
    // The left group is filled in two passes; (2, 5) is walled off by non-river pixels.
    FillCase c(make_bytes({"0000000", "0110000", "0110010", "0000000"}), make_bytes({"0000000", "0000000", "0000000", "1000000"}));
    c.altitude(3, 0) = 700;
    RecordingTrace t;
    // Pass 1 fills (2, 1) from the corner, pass 2 fills the other three pixels of the group, and
    // pass 3 fills none and ends the run.
    EXPECT_EQ(c.run(t), 3);
    int tries_of_cut_off = 0;
    // An attempt shows as two events in a row, so the loop stops one short of the end to keep e +
    // 1 inside the list.
    for (std::size_t e = 0; e + 1 < t.events.size(); ++e)
        if (t.events[e] == "examine 2,5 mask 1 known 0" && t.events[e + 1] == "unknown river")
            ++tries_of_cut_off;
    EXPECT_EQ(tries_of_cut_off, 3);
    EXPECT_EQ(c.altitude(2, 5), X);
    EXPECT_EQ(c.altitude(2, 1), 700);
    EXPECT_EQ(c.altitude(1, 2), 700);
}

TEST(Fill, TooNarrowToScanRunsOnePass)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> mask;
    };
    // Scanning leaves out the first and last line and column, so a raster needs at least three of
    // each to have a pixel to scan.
    const Case cases[] = {{"two lines", {"1111", "1111"}}, {"two columns", {"11", "11", "11"}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto mask = make_bytes(k.mask);
        FillCase c(mask, Raster<unsigned char>(mask.lines(), mask.columns()));
        c.centerline(0, 0) = 1;
        c.altitude(0, 0) = 5;
        const std::vector<int> before = c.altitude.cells();
        RecordingTrace t;
        EXPECT_EQ(c.run(t), 1);
        // The pass is announced before the scan, so it is reported and counted even though no
        // pixel is examined.
        EXPECT_EQ(t.events, (std::vector<std::string>{"start", "pass 1 after 500"}));
        EXPECT_EQ(c.altitude.cells(), before);
    }
}

// The console trace of the worked case: every text and every pause in its place.
TEST(PrintedTrace, WorkedCaseTextAndPauses)
{
    char* text = nullptr;
    std::size_t size = 0;
    // The stream sets text and size when it is flushed or closed, so neither may be read before
    // the fclose below. The buffer then belongs to the caller, who must free it.
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    int pauses = 0;
    {
        // The pause writes its mark to the same stream as the trace, which fixes the place of each
        // pause within the text.
        PrintedFillTrace trace(out, [&] { std::fprintf(out, "<P>"); ++pauses; });
        FillCase c = worked_case();
        c.run(trace);
    }
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);
    // Neighbours add a line only for orders 3 to 5, so the first neighbour of (1, 1), order 2, is
    // missing and the text starts at count 2 with the sum 2001. Pixels (1, 3) and (1, 4) have
    // neighbours of orders 1 and 2 at most and go straight to the mean. That makes 4 + 4 + 3 + 3 =
    // 14 pauses.
    const std::string expected =
        "\n\n"
        "\n modif = 500 "
        "\n mask[1][1]=1 tab_soul[1][1]=0 \n OK mask = 1 y soul != 1<P>"
        "\n OK i-1 j+1 ico 2 alti 2001 <P>"
        "\n promedio en 1 1 = 1000.500000 promed = 1000.500000 <P>\n modif = 1 <P>"
        "\n mask[1][2]=1 tab_soul[1][2]=0 \n OK mask = 1 y soul != 1<P>"
        "\n OK i-1 j+1 ico 3 alti 3004 <P>"
        "\n promedio en 1 2 = 1001.333333 promed = 1001.333333 <P>\n modif = 2 <P>"
        "\n mask[1][3]=1 tab_soul[1][3]=0 \n OK mask = 1 y soul != 1<P>"
        "\n promedio en 1 3 = 1002.000000 promed = 1002.000000 <P>\n modif = 3 <P>"
        "\n mask[1][4]=1 tab_soul[1][4]=0 \n OK mask = 1 y soul != 1<P>"
        "\n promedio en 1 4 = 1003.000000 promed = 1003.000000 <P>\n modif = 4 <P>"
        "\n modif = 4 "
        "\n mask[1][1]=1 tab_soul[1][1]=1 "
        "\n mask[1][2]=1 tab_soul[1][2]=1 "
        "\n mask[1][3]=1 tab_soul[1][3]=1 "
        "\n mask[1][4]=1 tab_soul[1][4]=1 ";
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(pauses, 14);
}

TEST(PrintedTrace, NeighbourLinesOfOrdersThreeToFive)
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    {
        PrintedFillTrace trace(out, [&] { std::fprintf(out, "<P>"); });
        // The events are sent by hand, without a fill, to cover the eight orders. Using the order
        // as the count as well shows in each printed line which call it came from.
        for (int order = 1; order <= 8; ++order)
            trace.neighbour_counted(order, order, -1000.0 * order);
    }
    std::fclose(out);
    EXPECT_EQ(std::string(text, size),
              "\n OK i-1 j+1 ico 3 alti -3000 <P>\n OK i j+1 ico 4 alti -4000 <P>\n OK i+1 j+1 ico 5 alti -5000 <P>");
    std::free(text);
}

}  // namespace
}  // namespace talvane
