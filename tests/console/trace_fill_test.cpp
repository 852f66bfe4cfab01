// Whole talvane3 runs through the walk and the fill: transcripts and result bytes of the worked
// cases, a dead end, and one key for every pause. The stops when the centerline cannot be walked are
// rows of the bad-input matrix.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "grids.h"
#include "process.h"
#include "river_files.h"
#include "talvane3.h"

namespace talvane::test {
namespace {

constexpr int X = -99999;

std::string examined(int i, int j, int mask, int known)
{
    char text[96];
    std::snprintf(text, sizeof text, "\n mask[%d][%d]=%d tab_soul[%d][%d]=%d ", i, j, mask, i, j, known);
    return text;
}

const std::string unknown_river = "\n OK mask = 1 y soul != 1";

std::string mean(int i, int j, const char* value, int filled)
{
    char text[128];
    std::snprintf(text, sizeof text, "\n promedio en %d %d = %s promed = %s \n modif = %d ", i, j, value, value, filled);
    return text;
}

struct Dataset {
    Raster<unsigned char> mask;
    Raster<unsigned char> centerline;
    std::string end_points;  // the six answers of the endpoint dialog

    std::string answers() const { return river_dataset_answers + end_points; }
    std::string dialog() const
    {
        return shown::dataset_dialog(mask.lines(), mask.columns()) + shown::end_point_cycle();
    }
};

Outcome run_in(const TempDir& dir, const Dataset& d)
{
    write_river(dir, d.mask, d.centerline);
    return run_talvane3(dir, d.answers());
}

const char* const result_file = "images/rivers/out_talvane_m4.raw";

// The fill's worked case: the walk values line 0 with 1000, 1001 and 1003.
Dataset fill_worked_case()
{
    return {make_bytes({"000000", "111111", "111111"}), make_bytes({"011100", "000000", "000000"}),
            "0\n1\n10.0\n0\n3\n10.035\n"};
}

const std::string fill_worked_trace =
    "\n\n\n modif = 500 " +                                                                       //
    examined(1, 1, 1, 0) + unknown_river + "\n OK i-1 j+1 ico 2 alti 2001 " + mean(1, 1, "1000.500000", 1) +  //
    examined(1, 2, 1, 0) + unknown_river + "\n OK i-1 j+1 ico 3 alti 3004 " + mean(1, 2, "1001.333333", 2) +  //
    examined(1, 3, 1, 0) + unknown_river + mean(1, 3, "1002.000000", 3) +                                    //
    examined(1, 4, 1, 0) + unknown_river + mean(1, 4, "1003.000000", 4) +                                    //
    "\n modif = 4 " + examined(1, 1, 1, 1) + examined(1, 2, 1, 1) + examined(1, 3, 1, 1) + examined(1, 4, 1, 1);

const std::vector<int> fill_worked_result{X, 1000, 1001, 1003, X, X, X, 1000, 1001, 1002, 1003, X, X, X, X, X, X, X};

TEST(CompleteRun, WalkWorkedCase)
{
    const TempDir dir;
    const Dataset d{Raster<unsigned char>(4, 6), make_bytes({"001000", "000100", "000100", "001000"}),
                    "0\n2\n10.0\n3\n2\n10.75\n"};
    const Outcome out = run_in(dir, d);
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_status, 0);
    std::string trace = "\n\n\n modif = 500 ";
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 4; ++j)
            trace += examined(i, j, 0, j == 3 ? 1 : 0);
    EXPECT_EQ(out.output, d.dialog() + trace);
    EXPECT_EQ(dir.read(result_file),
              result_raster({X, X, 1000, X, X, X, X, X, X, 1025, X, X, X, X, X, 1050, X, X, X, X, 1075, X, X, X}));
}

TEST(CompleteRun, FillWorkedCase)
{
    const TempDir dir;
    const Dataset d = fill_worked_case();
    const Outcome out = run_in(dir, d);
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(out.output, d.dialog() + fill_worked_trace);
    EXPECT_EQ(dir.read(result_file), result_raster(fill_worked_result));
}

// The walk stops at a gap; the centerline pixels past it hold no value, so they are not known to
// the fill, and the river pixel among them is filled like any other.
TEST(CompleteRun, DeadEndWarnsAndLeavesTheRestToTheFill)
{
    const TempDir dir;
    const Dataset d{make_bytes({"000000", "111111", "000000"}), make_bytes({"000000", "011011", "000000"}),
                    "1\n1\n10.0\n1\n5\n10.75\n"};
    const Outcome out = run_in(dir, d);
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_status, 0);
    const std::string warning =
        "\n Warning: the centerline walk reached 2 of the 4 centerline pixels and stopped at line 1, column 2\n";
    const std::string known_left = examined(1, 1, 1, 1) + examined(1, 2, 1, 1);
    const std::string trace =
        "\n\n\n modif = 500 " + known_left + examined(1, 3, 1, 0) + unknown_river + mean(1, 3, "1025.000000", 1) +
        examined(1, 4, 1, 0) + unknown_river +                                                 //
        "\n modif = 1 " + known_left + examined(1, 3, 1, 1) + examined(1, 4, 1, 0) + unknown_river +
        mean(1, 4, "1025.000000", 1) +                                                         //
        "\n modif = 1 " + known_left + examined(1, 3, 1, 1) + examined(1, 4, 1, 1);
    EXPECT_EQ(out.output, d.dialog() + warning + trace);
    EXPECT_EQ(dir.read(result_file), result_raster({X, X, X, X, X, X, X, 1000, 1025, 1025, 1025, X, X, X, X, X, X, X}));
}

// A start point off the centerline is point 1, so the walk's count ends one centerline pixel
// short of the chain's far end, which the fill then does not count as known.
TEST(CompleteRun, StartOffTheCenterlineWarns)
{
    const TempDir dir;
    const Dataset d{Raster<unsigned char>(3, 5), make_bytes({"00000", "01110", "00000"}), "0\n0\n10.0\n1\n3\n10.5\n"};
    const Outcome out = run_in(dir, d);
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_status, 0);
    const std::string warning =
        "\n Warning: the centerline walk reached 2 of the 3 centerline pixels and stopped at line 1, column 2\n";
    EXPECT_EQ(out.output, d.dialog() + warning + "\n\n\n modif = 500 " + examined(1, 1, 0, 1) + examined(1, 2, 0, 1) +
                              examined(1, 3, 0, 0));
    EXPECT_EQ(dir.read(result_file), result_raster({1000, X, X, X, X, X, 1025, 1050, X, X, X, X, X, X, X}));
}

// At -999.99 m the walk writes -99999 cm, the no-value marker: the pixel is still known, and its
// value enters the mean of (1, 2) beside the start's -100000.
TEST(CompleteRun, WalkedAltitudeAtTheNoValueMarkerIsKnown)
{
    const TempDir dir;
    const Dataset d{make_bytes({"0000", "0010", "0000"}), make_bytes({"0110", "0000", "0000"}),
                    "0\n1\n-1000\n0\n2\n-999.99\n"};
    const Outcome out = run_in(dir, d);
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(out.output, d.dialog() + "\n\n\n modif = 500 " + examined(1, 1, 0, 0) + examined(1, 2, 1, 0) +
                              unknown_river + mean(1, 2, "-99999.500000", 1) + "\n modif = 1 " + examined(1, 1, 0, 0) +
                              examined(1, 2, 1, 1));
    EXPECT_EQ(dir.read(result_file), result_raster({X, -100000, -99999, X, X, X, -99999, X, X, X, X, X}));
}

// 14 pauses in the fill's worked case: 4 for each of the first two pixels, 3 for the others.
TEST(CompleteRun, NeedsOneKeyForEveryPause)
{
    const TempDir dir;
    const Dataset d = fill_worked_case();
    write_river(dir, d.mask, d.centerline);
    const PseudoTerminal terminal;
    Child child(talvane3_launch(dir, d.answers()), terminal.slave_name());
    ASSERT_TRUE(terminal.wait_for_key_mode());
    terminal.type(std::string(13, 'k'));
    EXPECT_TRUE(child.running_after(400ms)) << "the run ended with a key fewer than its pauses";
    terminal.type("k");
    const Outcome out = child.finish(5s);
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_status, 0);
    EXPECT_EQ(out.output, d.dialog() + fill_worked_trace);
    EXPECT_EQ(dir.read(result_file), result_raster(fill_worked_result));
}

}  // namespace
}  // namespace talvane::test
