// The dataset dialog end to end: the real talvane3 in a temporary directory, answers on standard
// input, the whole transcript, the exit status and the files left behind.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "talvane3.h"

namespace talvane::test {
namespace {

// Each test starts from a fresh temporary directory holding a small river's rasters and
// descriptors, alters those files where its case needs it, runs the program on a string of
// answers, and compares the whole output with text joined from the shown pieces in order. The
// directory is checked too: four files if the run stopped before creating a result, six if it
// finished.
const std::string rivers = "images/rivers";
// The listing is compared whole, order included, so these names stay alphabetical and a stray file
// fails the test.
const std::vector<std::string> river_files{"m1.raw", "m1.txt", "s1.raw", "s1.txt"};
const std::vector<std::string> river_and_result_files{"m1.raw", "m1.txt", "out_talvane_m4.raw",
                                                      "out_talvane_m4.txt", "s1.raw", "s1.txt"};
const std::string result_descriptor = "2\n4\n4\n-2147483648\n2147483647\n5\n";

class DatasetDialog : public testing::Test {
protected:
    void SetUp() override { write_river(dir); }
    void remove(const std::string& file) const { std::filesystem::remove(dir.at(rivers + "/" + file)); }
    std::vector<std::string> files() const { return dir.list(rivers); }

    TempDir dir;
};

TEST_F(DatasetDialog, CompleteRunWithBothDescriptors)
{
    struct Case {
        const char* name;
        std::string answers;
    };
    // The second row mixes spaces, a tab and empty lines, and must still give the same transcript.
    // The rows share one directory, so the second run also starts with the first one's result
    // files in place.
    const Case cases[] = {
        {"one answer per line", std::string(river_dataset_answers) + river_end_point_answers},
        {"several answers on a line, empty lines, no final line end", "\n\n rivers m1\n\ns1 out 0 0 10 0\t3\n10.75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = run_talvane3(dir, c.answers);
        EXPECT_EQ(run.output, shown::dataset_dialog(2, 4) + shown::end_point_cycle() + shown::river_run_tail());
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(files(), river_and_result_files);
        EXPECT_EQ(dir.read(rivers + "/out_talvane_m4.txt"), result_descriptor);
        EXPECT_EQ(dir.read(rivers + "/out_talvane_m4.raw"), shown::river_result());
    }
}

TEST_F(DatasetDialog, MissingCenterlineRasterKeepsTheCreatedMaskDescriptor)
{
    remove("m1.txt");
    // Answers 2, 4 and 7 are the lines, columns and pixel size asked for because m1.txt is gone.
    // The name none then has no raster, which ends the run with status 0 before a result is named.
    const Outcome run = run_talvane3(dir, "rivers\nm1\n2\n4\n7\nnone\n");
    EXPECT_EQ(run.output, shown::banner() + shown::directory_prompt + shown::mask_prompt +
                              shown::no_descriptor("images/rivers/m1.txt") + shown::first_size(2, 4) +
                              shown::soul_prompt + shown::no_raster("images/rivers/none.raw"));
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(files(), river_files);
    EXPECT_EQ(dir.read(rivers + "/m1.txt"), "2\n4\n1\n0\n255\n7\n");
}

TEST_F(DatasetDialog, MissingDescriptorsAreAskedForOnceAndCreated)
{
    remove("m1.txt");
    remove("s1.txt");
    // The centerline's pixel size of -3 is stored as typed, and differs from the mask's 7 so that
    // the result descriptor shows which one it took.
    const Outcome first =
        run_talvane3(dir, "rivers\nm1\n2\n4\n7\ns1\n2 4 -3\nout\n" + std::string(river_end_point_answers));
    EXPECT_EQ(first.output, shown::banner() + shown::directory_prompt + shown::mask_prompt +
                                shown::no_descriptor("images/rivers/m1.txt") + shown::first_size(2, 4) +
                                shown::soul_prompt + shown::no_descriptor("images/rivers/s1.txt") +
                                shown::second_size(2, 4) + shown::same_size + shown::result_prompt +
                                shown::end_point_cycle() + shown::river_run_tail());
    EXPECT_EQ(first.exit_status, 0) << first.errors;
    EXPECT_EQ(dir.read(rivers + "/m1.txt"), "2\n4\n1\n0\n255\n7\n");
    EXPECT_EQ(dir.read(rivers + "/s1.txt"), "2\n4\n1\n0\n255\n-3\n");
    // The result carries the mask's pixel size.
    EXPECT_EQ(dir.read(rivers + "/out_talvane_m4.txt"), "2\n4\n4\n-2147483648\n2147483647\n7\n");

    // This run must find both descriptors written by the first and ask for no sizes.
    const Outcome second = run_talvane3(dir, std::string(river_dataset_answers) + river_end_point_answers);
    EXPECT_EQ(second.output, shown::dataset_dialog(2, 4) + shown::end_point_cycle() + shown::river_run_tail());
    EXPECT_EQ(second.exit_status, 0) << second.errors;
}

TEST_F(DatasetDialog, AllocationThatFailsIsRefusedBeforeAnyResultFile)
{
    if (!address_space_can_be_limited)
        GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    const std::string size = "20000\n20000\n1\n0\n255\n5\n";
    dir.write(rivers + "/m1.txt", size);
    dir.write(rivers + "/s1.txt", size);
    Launch launch = talvane3_launch(dir, river_dataset_answers);
    // 20000 by 20000 is 400,000,000 pixels, which even at one byte each exceeds this limit of
    // 268,435,456 bytes.
    launch.address_space_bytes = 256ull << 20;
    // The qualified name is needed: inside its own initializer, a plain run would mean the
    // variable being declared.
    const Outcome run = talvane::test::run(launch);
    EXPECT_EQ(run.output, shown::banner() + shown::directory_prompt + shown::mask_prompt +
                              shown::first_size(20000, 20000) + shown::soul_prompt + shown::second_size(20000, 20000) +
                              shown::same_size + shown::result_prompt +
                              "\n Not enough memory for rasters of 20000 lines and 20000 columns, the size in "
                              "images/rivers/m1.txt\n");
    EXPECT_EQ(run.exit_status, 1) << run.errors;
    EXPECT_EQ(files(), river_files);
}

}  // namespace
}  // namespace talvane::test
