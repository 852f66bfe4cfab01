// The dataset dialog end to end: the real talvane3 in a temporary directory, answers on standard
// input, the whole transcript, the exit status and the files left behind.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "talvane3.h"

namespace talvane::test {
namespace {

const std::string rivers = "images/rivers";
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

TEST_F(DatasetDialog, MissingMaskRasterStopsWithNothingWritten)
{
    struct Case {
        const char* name;
        std::string answers;
        std::string path;
    };
    const Case cases[] = {
        {"unknown name", "rivers\nnone\n", "images/rivers/none.raw"},
        {"name typed with its extension", "rivers\nm1.raw\n", "images/rivers/m1.raw.raw"},
        {"unknown directory", "lakes\nm1\n", "images/lakes/m1.raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = run_talvane3(dir, c.answers);
        EXPECT_EQ(run.output, shown::banner() + shown::directory_prompt + shown::mask_prompt + shown::no_raster(c.path));
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(files(), river_files);
    }
}

TEST_F(DatasetDialog, MissingCenterlineRasterKeepsTheCreatedMaskDescriptor)
{
    remove("m1.txt");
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

    const Outcome second = run_talvane3(dir, std::string(river_dataset_answers) + river_end_point_answers);
    EXPECT_EQ(second.output, shown::dataset_dialog(2, 4) + shown::end_point_cycle() + shown::river_run_tail());
    EXPECT_EQ(second.exit_status, 0) << second.errors;
}

TEST_F(DatasetDialog, SizeMismatchWarnsAndGoesOnWithTheMaskSize)
{
    dir.write(rivers + "/s1.txt", "3 5 1 0 255 5");
    const Outcome run = run_talvane3(dir, std::string(river_dataset_answers) + river_end_point_answers);
    EXPECT_EQ(run.output, shown::banner() + shown::directory_prompt + shown::mask_prompt + shown::first_size(2, 4) +
                              shown::soul_prompt + shown::second_size(3, 5) + shown::not_same_size +
                              shown::result_prompt + shown::end_point_cycle() + shown::river_run_tail());
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(dir.read(rivers + "/out_talvane_m4.txt"), result_descriptor);
    EXPECT_EQ(dir.read(rivers + "/out_talvane_m4.raw"), shown::river_result());
}

TEST_F(DatasetDialog, InputDescriptorThatCannotBeCreatedIsAWarning)
{
    remove("m1.txt");
    std::filesystem::create_symlink("no/such/directory/m1.txt", dir.at(rivers + "/m1.txt"));
    const Outcome run = run_talvane3(dir, "rivers\nm1\n2\n4\n5\ns1\nout\n" + std::string(river_end_point_answers));
    EXPECT_EQ(run.output, shown::banner() + shown::directory_prompt + shown::mask_prompt +
                              shown::no_descriptor("images/rivers/m1.txt") +
                              "\n Warning: cannot create images/rivers/m1.txt: No such file or directory\n" +
                              shown::first_size(2, 4) + shown::soul_prompt + shown::second_size(2, 4) +
                              shown::same_size + shown::result_prompt + shown::end_point_cycle() +
                              shown::river_run_tail());
    EXPECT_EQ(run.exit_status, 0) << run.errors;
}

TEST_F(DatasetDialog, AllocationThatFailsIsRefusedBeforeAnyResultFile)
{
    if (!address_space_can_be_limited)
        GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    const std::string size = "20000\n20000\n1\n0\n255\n5\n";
    dir.write(rivers + "/m1.txt", size);
    dir.write(rivers + "/s1.txt", size);
    Launch launch = talvane3_launch(dir, river_dataset_answers);
    launch.address_space_bytes = 256ull << 20;
    const Outcome run = talvane::test::run(launch);
    EXPECT_EQ(run.output, shown::banner() + shown::directory_prompt + shown::mask_prompt +
                              shown::first_size(20000, 20000) + shown::soul_prompt + shown::second_size(20000, 20000) +
                              shown::same_size + shown::result_prompt +
                              "\n Not enough memory for rasters of 20000 lines and 20000 columns\n");
    EXPECT_EQ(run.exit_status, 1) << run.errors;
    EXPECT_EQ(files(), river_files);
}

// The stops of the dataset dialog for answers and files it cannot use.
TEST_F(DatasetDialog, RefusesWhatItCannotUse)
{
    const std::string start = shown::banner() + shown::directory_prompt + shown::mask_prompt;
    const std::string mask_read = start + shown::first_size(2, 4) + shown::soul_prompt;
    const std::string at_result = mask_read + shown::second_size(2, 4) + shown::same_size + shown::result_prompt;
    const std::string huge = "2147483647\n2147483647\n1\n0\n255\n5\n";
    const std::string million = "1000000\n1000000\n1\n0\n255\n5\n";
    const std::string a128(128, 'a');
    const std::string m109(109, 'm');
    const std::string m110(110, 'm');
    const auto no_descriptor = [](const std::string& name, int asked) {
        return shown::no_descriptor("images/rivers/" + name + ".txt", asked);
    };
    const auto wrong_answer = [](const std::string& what, const std::string& answer) {
        return "\n Wrong " + what + ": " + answer + " (a whole number of at least 1 is needed)\n";
    };
    const auto wrong_descriptor = [](const std::string& name) {
        return "\n Wrong descriptor images/rivers/" + name +
               ".txt: it must begin with the number of lines and the number of columns\n";
    };
    const std::vector<std::string> without_mask_descriptor{"m1.raw", "s1.raw", "s1.txt"};
    using Setup = std::function<void(const TempDir&)>;
    const Setup as_is = [](const TempDir&) {};
    const auto without = [](std::string file) {
        return [file](const TempDir& d) { std::filesystem::remove(d.at(rivers + "/" + file)); };
    };
    const auto holding = [](std::string file, std::string text) {
        return [file, text](const TempDir& d) { d.write(rivers + "/" + file, text); };
    };
    const auto both_holding = [](std::string text) {
        return [text](const TempDir& d) {
            d.write(rivers + "/m1.txt", text);
            d.write(rivers + "/s1.txt", text);
        };
    };
    const auto directory_at = [](std::string file) {
        return [file](const TempDir& d) { std::filesystem::create_directory(d.at(rivers + "/" + file)); };
    };
    const auto full_device_at = [](std::string file) {
        return [file](const TempDir& d) { std::filesystem::create_symlink("/dev/full", d.at(rivers + "/" + file)); };
    };
    const std::vector<std::string> with_result_raster{"m1.raw", "m1.txt", "out_talvane_m4.raw", "s1.raw", "s1.txt"};

    struct Case {
        const char* name;
        Setup setup;
        std::string answers;
        std::string output;
        int status;
        std::vector<std::string> files;  // in images/rivers afterwards
    };
    const Case cases[] = {
        {"directory name over 127 characters", as_is, a128 + "\n", shown::banner() + shown::directory_prompt +
             "\n Name too long (at most 127 characters): " + std::string(40, 'a') + "...\n", 1, river_files},
        {"mask path of 127 characters is used", as_is, "rivers\n" + m109 + "\n",
         start + shown::no_raster("images/rivers/" + m109 + ".raw"), 0, river_files},
        {"mask path over 127 characters", as_is, "rivers\n" + m110 + "\n",
         start + "\n Path too long (at most 127 characters): images/rivers/" + std::string(26, 'm') + "...\n", 1,
         river_files},
        {"result name over 127 characters", as_is, "rivers\nm1\ns1\n" + a128 + "\n",
         at_result + "\n Name too long (at most 127 characters): " + std::string(40, 'a') + "...\n", 1, river_files},
        {"descriptor with one integer", holding("m1.txt", "2\n"), "rivers\nm1\n",
         start + wrong_descriptor("m1"), 1, river_files},
        {"descriptor of words", holding("s1.txt", "lines 2\ncolumns 4\n"), "rivers\nm1\ns1\n",
         mask_read + wrong_descriptor("s1"), 1, river_files},
        {"descriptor with no lines", holding("m1.txt", "0\n4\n1\n0\n255\n5\n"), "rivers\nm1\n",
         start + "\n Wrong size in images/rivers/m1.txt: 0 lines, 4 columns (both must be at least 1)\n", 1,
         river_files},
        {"centerline descriptor with negative columns", holding("s1.txt", "2 -4 1 0 255 5"), "rivers\nm1\ns1\n",
         mask_read + "\n Wrong size in images/rivers/s1.txt: 2 lines, -4 columns (both must be at least 1)\n", 1,
         river_files},
        {"typed zero lines", without("m1.txt"), "rivers\nm1\n0\n",
         start + no_descriptor("m1", 1) + wrong_answer("number of lines", "0"), 1,
         without_mask_descriptor},
        {"typed negative columns", without("m1.txt"), "rivers\nm1\n2\n-3\n",
         start + no_descriptor("m1", 2) + wrong_answer("number of columns", "-3"), 1,
         without_mask_descriptor},
        {"typed letters for the lines", without("m1.txt"), "rivers\nm1\nabc\n",
         start + no_descriptor("m1", 1) + wrong_answer("number of lines", "abc"), 1,
         without_mask_descriptor},
        {"typed columns beyond 32 bits", without("m1.txt"), "rivers\nm1\n2\n99999999999\n",
         start + no_descriptor("m1", 2) + wrong_answer("number of columns", "99999999999"), 1,
         without_mask_descriptor},
        {"typed zero centerline lines", without("s1.txt"), "rivers\nm1\ns1\n0\n",
         mask_read + no_descriptor("s1", 1) + wrong_answer("number of lines", "0"), 1,
         {"m1.raw", "m1.txt", "s1.raw"}},
        {"size whose byte count overflows", both_holding(huge),
         "rivers\nm1\ns1\nout\n",
         start + shown::first_size(2147483647, 2147483647) + shown::soul_prompt +
             shown::second_size(2147483647, 2147483647) + shown::same_size + shown::result_prompt +
             "\n Not enough memory for rasters of 2147483647 lines and 2147483647 columns\n", 1, river_files},
        {"size beyond the machine's memory", both_holding(million),
         "rivers\nm1\ns1\nout\n",
         start + shown::first_size(1000000, 1000000) + shown::soul_prompt + shown::second_size(1000000, 1000000) +
             shown::same_size + shown::result_prompt +
             "\n Not enough memory for rasters of 1000000 lines and 1000000 columns\n", 1, river_files},
        {"result raster that cannot be created", directory_at("out_talvane_m4.raw"), river_dataset_answers,
         at_result + "\n Cannot create images/rivers/out_talvane_m4.raw: Is a directory\n", 1,
         {"m1.raw", "m1.txt", "out_talvane_m4.raw", "s1.raw", "s1.txt"}},
        {"result descriptor that cannot be created", directory_at("out_talvane_m4.txt"), river_dataset_answers,
         at_result + "\n Cannot create images/rivers/out_talvane_m4.txt: Is a directory\n", 1,
         river_and_result_files},
        {"result descriptor that cannot be written", full_device_at("out_talvane_m4.txt"), river_dataset_answers,
         at_result + "\n Cannot create images/rivers/out_talvane_m4.txt: No space left on device\n", 1,
         with_result_raster},
        {"no directory name", as_is, "", shown::banner() + shown::directory_prompt +
             "\n No answer for the name of the directory: the input has ended\n", 1, river_files},
        {"no centerline name", as_is, "rivers\nm1\n",
         mask_read + "\n No answer for the name of the river soul: the input has ended\n", 1, river_files},
        {"no number of columns", without("m1.txt"), "rivers\nm1\n2\n",
         start + no_descriptor("m1", 2) +
             "\n No answer for the number of columns: the input has ended\n", 1, without_mask_descriptor},
        {"no result name", as_is, "rivers\nm1\ns1\n",
         at_result + "\n No answer for the name of the resulting file: the input has ended\n", 1, river_files},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.at("images"));
        write_river(dir);
        c.setup(dir);
        const Outcome run = run_talvane3(dir, c.answers);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.exit_status, c.status) << run.errors;
        EXPECT_EQ(files(), c.files);
    }
}

}  // namespace
}  // namespace talvane::test
