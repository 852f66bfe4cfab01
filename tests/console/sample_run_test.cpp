// The sample run shipped with the repository gives the result checked in beside the tests, byte
// for byte, from talvane3 with the sample's answers and from talvane-batch with the same options and
// the console program's rules.
#include <gtest/gtest.h>

#include <string>

#include "process.h"
#include "talvane3.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

// Two programs are held to one reference: each test copies the sample inputs into its own
// temporary directory, runs its program there, and hands the raster and descriptor it wrote to a
// shared check against the stored result. Working on copies keeps output out of the repository's
// sample directory.
const char* const sample_files[] = {"river_mask.raw", "river_mask.txt", "river_centerline.raw",
                                    "river_centerline.txt"};

void copy_sample(const TempDir& dir)
{
    for (const char* name : sample_files)
        dir.write(std::string("images/sample/") + name, source_file(std::string("images/sample/") + name));
}

void expect_sample_result(const TempDir& dir, const std::string& raster, const std::string& descriptor)
{
    const std::string expected_raster = source_file("tests/data/sample/river_talvane_m4.raw");
    // The reference is checked first, so that an empty or cut-off one cannot match an equally
    // short result.
    ASSERT_EQ(expected_raster.size(), 6000u);
    EXPECT_TRUE(dir.read(raster) == expected_raster) << raster << " differs from the checked-in result";
    EXPECT_EQ(dir.read(descriptor), source_file("tests/data/sample/river_talvane_m4.txt"));
}

TEST(SampleRun, Talvane3GivesTheCheckedInResult)
{
    const TempDir dir;
    copy_sample(dir);
    const Outcome out = run_talvane3(dir, source_file("samples/sample.answers"));
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_status, 0);
    expect_sample_result(dir, "images/sample/river_talvane_m4.raw", "images/sample/river_talvane_m4.txt");
}

#ifdef TALVANE_BATCH_BINARY
TEST(SampleRun, BatchGivesTheCheckedInResult)
{
    const TempDir dir;
    copy_sample(dir);
    dir.write("out/.keep", "");
    const Outcome out = run_talvane_batch(
        dir, {"--mask", "images/sample/river_mask.raw", "--centerline", "images/sample/river_centerline.raw", "--start",
              "17,0", "--start-altitude", "101.25", "--end", "15,49", "--end-altitude", "103.6", "--output",
              "out/river.raw", "--quiet", "--like-console"});
    ASSERT_TRUE(out.exited);
    EXPECT_EQ(out.exit_status, 0) << out.errors;
    expect_sample_result(dir, "out/river.raw", "out/river.txt");
}
#endif

}  // namespace
}  // namespace talvane::test
