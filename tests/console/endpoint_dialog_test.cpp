// The endpoint dialog end to end: accepted and refused cycles and their cautions. Its stops, when
// the answers run out, are rows of the bad-input matrix.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "talvane3.h"

namespace talvane::test {
namespace {

// Each test runs the whole program on the river with the dataset questions answered by fixed text,
// so that only the end-point answers vary. A cycle takes six answers: line, column and altitude of
// the starting point, then the same for the end point. The expected output joins the dataset
// dialog, one cycle if the answers are accepted or two with the cautions between them if not, and
// the closing text of a finished run.
class EndpointDialog : public testing::Test {
protected:
    void SetUp() override { write_river(dir); }
    Outcome answer(const std::string& end_points) const
    {
        return run_talvane3(dir, river_dataset_answers + end_points);
    }

    TempDir dir;
    const std::string dialog = shown::dataset_dialog(river_lines, river_columns);
    const std::string cycle = shown::end_point_cycle();
};

TEST_F(EndpointDialog, AcceptsAtOnceWhenTheUpperIsNotBelowTheLower)
{
    struct Case {
        const char* name;
        std::string answers;
    };
    // Equal altitudes and equal points both pass. The row of largest altitudes sits on both
    // limits: -21474836.48 and 21474836.47 meters are -2147483648 and 2147483647 centimetres, the
    // ends of a signed 32-bit integer.
    const Case cases[] = {
        {"equal altitudes", "0 0 100.0 0 3 100.0\n"},
        {"upper a centimetre above", "0 0 100.00 0 3 100.01\n"},
        {"whole numbers", "0 0 95 0 3 96\n"},
        {"negative altitudes", "0 0 -5.5 0 3 -5\n"},
        {"same point for both ends", "0 0 10 0 0 10.75\n"},
        {"largest altitudes held in centimetres", "0 0 -21474836.48 0 3 21474836.47\n"},
        {"last answer without a line end", "0 0 10 0 3 10.75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = answer(c.answers);
        EXPECT_EQ(run.output, dialog + cycle + shown::river_run_tail());
        EXPECT_EQ(run.exit_status, 0) << run.errors;
    }
}

TEST_F(EndpointDialog, RefusedCyclesAreAskedAgain)
{
    const std::string good = "0 0 10 0 3 10.75\n";
    // Lines are numbered 0 and 1 here, so 2 is the first outside. A caution opens with a line
    // break and ends without one, which lets several be joined directly.
    const std::string outside_last_line =
        "\n Caution: the starting point i = 2, j = 0 lies outside\n          the raster of 2 lines and 4 columns";
    // The altitude is passed as text because the program prints it in its own form: -1e300 comes
    // back as -1e+300, while 21474836.48 keeps its ten digits where default stream precision would
    // give 2.14748e+07.
    const auto out_of_range = [](const char* point, const char* altitude) {
        return std::string("\n Caution: the altitude of the ") + point + " point, " + altitude +
               " meters,\n          is beyond the range of the result in centimetres";
    };
    struct Case {
        const char* name;
        std::string answers;
        std::string cautions;  // shown after the first cycle
    };
    // Altitude order is judged first: 4e7 above 3e7 hides both the point 9, 9 and the range. When
    // the order is right, the other cautions add up, starting point before altitudes.
    const Case cases[] = {
        {"upper altitude below the lower", "0 0 120.5 0 3 118.0\n" + good, shown::altitude_caution},
        {"altitude order alone, whatever else is wrong", "9 9 4e7 0 3 3e7\n" + good, shown::altitude_caution},
        {"start below the last line", "2 0 10 0 3 10.75\n" + good, outside_last_line},
        {"start left of the first column", "0 -1 10 0 3 10.75\n" + good,
         "\n Caution: the starting point i = 0, j = -1 lies outside\n          the raster of 2 lines and 4 columns"},
        {"start right of the last column", "1 4 10 0 3 10.75\n" + good,
         "\n Caution: the starting point i = 1, j = 4 lies outside\n          the raster of 2 lines and 4 columns"},
        {"both altitudes beyond 32-bit centimetres", "0 0 21474836.48 0 3 21474836.48\n" + good,
         out_of_range("lower", "21474836.48") + out_of_range("upper", "21474836.48")},
        {"lower altitude far below", "0 0 -1e300 0 3 0\n" + good, out_of_range("lower", "-1e+300")},
        {"every caution of a cycle", "2 0 10 0 3 3e10\n" + good, outside_last_line + out_of_range("upper", "3e+10")},
        // Without dropping the rest of the line, the letters would meet every later cycle.
        {"unconvertible answer in a refused cycle", "0 0 120.5 0 3 abc def\n" + good,
         shown::not_a_number("altitude of the end point", "abc")},
        // The answers after it are not taken: the upper altitude would keep its zero, above -5 m.
        {"unconvertible answer in a cycle that would pass", "0 0 -5 0 x\n" + good,
         shown::not_a_number("column j of the end point", "x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = answer(c.answers);
        // The first cycle's text is expected in full even when x, the fifth of six answers, cannot
        // be converted.
        EXPECT_EQ(run.output, dialog + cycle + c.cautions + cycle + shown::river_run_tail());
        EXPECT_EQ(run.exit_status, 0) << run.errors;
    }
}

}  // namespace
}  // namespace talvane::test
