// talvane-batch as its users run it: the real binary on real files in a temporary directory. Its
// result must be byte for byte what talvane3 writes for the same inputs and answers; every error
// names the file or value, ends with the right status and leaves no file behind.
#ifdef TALVANE_BATCH_BINARY

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "process.h"
#include "river_generator.h"
#include "talvane3.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

// The inputs of one run, written under images/d/ where talvane3 finds them.
struct Dataset {
    int lines = 0;
    int columns = 0;
    std::string mask, centerline;  // one byte per pixel
    std::string start_line, start_column, start_altitude;
    std::string end_line, end_column, end_altitude;
    bool descriptors = true;
    int pixel_size = 7;
};

std::string descriptor_text(int lines, int columns, int pixel_size)
{
    return std::to_string(lines) + "\n" + std::to_string(columns) + "\n1\n0\n255\n" + std::to_string(pixel_size) + "\n";
}

void write_dataset(const TempDir& dir, const Dataset& d)
{
    dir.write("images/d/mask.raw", d.mask);
    dir.write("images/d/soul.raw", d.centerline);
    if (d.descriptors) {
        dir.write("images/d/mask.txt", descriptor_text(d.lines, d.columns, d.pixel_size));
        dir.write("images/d/soul.txt", descriptor_text(d.lines, d.columns, d.pixel_size));
    }
}

// The options of a run on the dataset; each option in extra replaces the one of that name or is added.
std::vector<std::string> batch_arguments(const Dataset& d, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> a = {"--mask", "images/d/mask.raw", "--centerline", "images/d/soul.raw",
                                  "--start", d.start_line + "," + d.start_column, "--start-altitude", d.start_altitude,
                                  "--end", d.end_line + "," + d.end_column, "--end-altitude", d.end_altitude,
                                  "--output", "out/res.raw"};
    if (!d.descriptors)
        a.insert(a.end(), {"--size", std::to_string(d.lines) + "," + std::to_string(d.columns), "--pixel-size",
                           std::to_string(d.pixel_size)});
    for (std::size_t k = 0; k < extra.size(); ++k) {
        const bool has_value = k + 1 < extra.size() && !extra[k + 1].starts_with("--");
        const auto named = std::find(a.begin(), a.end(), extra[k]);
        if (has_value && named != a.end()) {
            *(named + 1) = extra[++k];
            continue;
        }
        a.push_back(extra[k]);
        if (has_value)
            a.push_back(extra[++k]);
    }
    return a;
}

std::string talvane3_answers(const Dataset& d)
{
    std::string sizes = std::to_string(d.lines) + "\n" + std::to_string(d.columns) + "\n" + std::to_string(d.pixel_size) + "\n";
    return "d\nmask\n" + (d.descriptors ? "" : sizes) + "soul\n" + (d.descriptors ? "" : sizes) + "res\n" +
           d.start_line + "\n" + d.start_column + "\n" + d.start_altitude + "\n" + d.end_line + "\n" + d.end_column +
           "\n" + d.end_altitude + "\n";
}

// Runs both programs on the dataset: the same status, result and descriptor, and a trace that
// is the last part of talvane3's transcript. Returns the batch's report.
nlohmann::json expect_same_as_talvane3(const Dataset& d)
{
    const TempDir dir;
    write_dataset(dir, d);
    dir.write("out/.keep", "");
    const Outcome console = run_talvane3(dir, talvane3_answers(d));
    const Outcome batch =
        run_talvane_batch(dir, batch_arguments(d, {"--like-console", "--report", "out/report.json", "--quiet"}));
    const Outcome traced = run_talvane_batch(
        dir, batch_arguments(d, {"--like-console", "--output", "out/traced.raw", "--trace", "out/trace.txt", "--quiet"}));
    EXPECT_TRUE(console.exited && batch.exited && traced.exited);
    if (console.exit_status != 0) {
        EXPECT_EQ(batch.exit_status, 1) << batch.errors;
        EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});
        return {};
    }
    EXPECT_EQ(batch.exit_status, 0) << batch.errors;
    EXPECT_EQ(traced.exit_status, 0) << traced.errors;
    EXPECT_EQ(batch.output, "");
    const std::string result = dir.read("images/d/res_talvane_m4.raw");
    const std::string descriptor = dir.read("images/d/res_talvane_m4.txt");
    EXPECT_EQ(dir.read("out/res.raw"), result);
    EXPECT_EQ(dir.read("out/res.txt"), descriptor);
    EXPECT_EQ(dir.read("out/traced.raw"), result);
    EXPECT_EQ(dir.read("out/traced.txt"), descriptor);
    const std::string trace = dir.read("out/trace.txt");
    EXPECT_TRUE(trace.size() > 2 && console.output.ends_with(trace)) << "trace of " << trace.size() << " bytes";
    return nlohmann::json::parse(dir.read("out/report.json"));
}

std::string bytes_from(std::initializer_list<const char*> lines)
{
    std::string bytes;
    for (const char* line : lines)
        for (const char* c = line; *c != '\0'; ++c)
            bytes += static_cast<char>(*c - '0');
    return bytes;
}

TEST(Batch, SameAsTalvane3OnTheWorkedCases)
{
    // A walk that starts on the first line, then one that starts inside and meets a tie.
    const Dataset first_line{4, 6, bytes_from({"011110", "011110", "011110", "011110"}),
                             bytes_from({"001000", "000100", "000100", "001000"}),
                             "0", "2", "10.0", "3", "2", "10.75"};
    const nlohmann::json report = expect_same_as_talvane3(first_line);
    EXPECT_EQ(report["path_length"], 4);
    EXPECT_EQ(report["dead_end"], nullptr);
    EXPECT_EQ(report["altitude_range_m"]["lowest"], 10.0);
    EXPECT_EQ(report["altitude_range_m"]["highest"], 10.75);

    expect_same_as_talvane3({5, 5, std::string(25, '\1'), bytes_from({"00000", "00000", "00110", "00010", "00000"}),
                             "2", "2", "10.0", "3", "3", "10.5"});
    // The fill's worked case: river on lines 1 and 2, the centerline on line 0.
    const nlohmann::json fill = expect_same_as_talvane3(
        {3, 6, bytes_from({"000000", "111111", "111111"}), bytes_from({"011100", "000000", "000000"}), "0", "1",
         "10.0", "0", "3", "10.03"});
    EXPECT_EQ(fill["river_pixels_filled"], 4);
    EXPECT_EQ(fill["passes"], 2);
    EXPECT_EQ(fill["river_pixels_without_value"]["count"], 8);
}

TEST(Batch, SameAsTalvane3OnTheSampleRiver)
{
    Dataset d{30, 50, source_file("images/sample/river_mask.raw"), source_file("images/sample/river_centerline.raw"),
              "17", "0", "101.25", "15", "49", "103.6"};
    d.pixel_size = 10;
    ASSERT_EQ(d.mask.size(), 1500u);
    const nlohmann::json report = expect_same_as_talvane3(d);
    EXPECT_EQ(report["path_length"], report["centerline_pixels"]);
    EXPECT_EQ(report["passes"], 3);
}

TEST(Batch, SameAsTalvane3WhenTheWalkStopsOrTheInputsDisagree)
{
    // A dead end: a gap in the centerline.
    const nlohmann::json gap = expect_same_as_talvane3(
        {5, 8, std::string(40, '\1'), bytes_from({"00000000", "11100111", "00000000", "00000000", "00000000"}), "1",
         "0", "100.1", "1", "7", "101"});
    EXPECT_EQ(gap["path_length"], 3);
    EXPECT_EQ(gap["dead_end"], (nlohmann::json{{"line", 1}, {"column", 2}}));
    ASSERT_EQ(gap["warnings"].size(), 1u);
    // The same gap from a start beside the centerline: the start is on the path, not one of the
    // centerline pixels reached.
    const nlohmann::json off = expect_same_as_talvane3(
        {5, 8, std::string(40, '\1'), bytes_from({"00000000", "01100111", "00000000", "00000000", "00000000"}), "1",
         "0", "100.1", "1", "7", "101"});
    EXPECT_EQ(off["path_length"], 3);
    EXPECT_EQ(off["warnings"],
              (nlohmann::json{"the start point 1,0 is not a centerline pixel (it holds 0): the walk starts there all "
                              "the same",
                              "the walk met a dead end at line 1, column 2 after 2 of 5 centerline pixels; the rest "
                              "of the centerline has no altitude"}));

    // No descriptors: talvane3 asks for the sizes, the batch takes --size. (Input files shorter
    // than their size, which talvane3 reads as far as they go, the batch refuses.)
    Dataset typed{6, 6, std::string(36, '\1'),
                  bytes_from({"100000", "010000", "001000", "000100", "000000", "000000"}),
                  "0", "0", "-0.255", "3", "3", "12"};
    typed.descriptors = false;
    expect_same_as_talvane3(typed);

    // A mask drawn with 255 for the river holds no river pixel: only the centerline is valued, and
    // the run says why.
    const nlohmann::json no_river = expect_same_as_talvane3(
        {3, 4, std::string(12, '\xff'), bytes_from({"0000", "1111", "0000"}), "1", "0", "10", "1", "3", "11"});
    EXPECT_EQ(no_river["warnings"], (nlohmann::json{"'images/d/mask.raw' holds no river pixel (value 1): only the "
                                                    "centerline has altitudes"}));

    // Fewer than two centerline pixels: both refuse.
    expect_same_as_talvane3({4, 4, std::string(16, '\1'), bytes_from({"0000", "0100", "0000", "0000"}), "1", "1", "5",
                             "1", "1", "6"});
}

std::string shortest(double value)
{
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

Dataset dataset_of(const SyntheticRiver& r)
{
    Dataset d;
    d.lines = r.mask.lines();
    d.columns = r.mask.columns();
    d.mask.assign(r.mask.cells().begin(), r.mask.cells().end());
    d.centerline.assign(r.centerline.cells().begin(), r.centerline.cells().end());
    d.start_line = std::to_string(r.start_line);
    d.start_column = std::to_string(r.start_column);
    d.start_altitude = shortest(r.start_altitude_m);
    d.end_line = std::to_string(r.end_line);
    d.end_column = std::to_string(r.end_column);
    d.end_altitude = shortest(r.end_altitude_m);
    return d;
}

// A rough river of the shared generator as a dataset.
Dataset random_dataset(std::uint32_t seed)
{
    return dataset_of(make_rough_river(seed));
}

TEST(Batch, SameAsTalvane3OnGeneratedRivers)
{
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        expect_same_as_talvane3(random_dataset(seed));
    }
    // Run off every border, along one, started from a corner, inside the chain or off it.
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "messy seed " << seed);
        expect_same_as_talvane3(dataset_of(make_messy_river(seed)));
    }
}

// A mask and a centerline drawn with 255, as GIS masks are, give what 1 gives; a land of another
// value counts too, unless the values that count are named.
TEST(Batch, AnyValueButZeroCountsUnlessTheValuesAreNamed)
{
    const Dataset ones = dataset_of(make_river(64, 80, shape_for(64, 80), 5));
    const auto redrawn = [](std::string bytes, char river, char land) {
        for (char& b : bytes)
            b = b == 1 ? river : land;
        return bytes;
    };
    const TempDir dir;
    dir.write("out/.keep", "");
    const auto result_of = [&](const Dataset& d, const std::vector<std::string>& options) {
        write_dataset(dir, d);
        std::vector<std::string> extra = {"--overwrite", "--quiet"};
        extra.insert(extra.end(), options.begin(), options.end());
        const Outcome o = run_talvane_batch(dir, batch_arguments(d, extra));
        EXPECT_EQ(o.exit_status, 0) << o.errors;
        return dir.read("out/res.raw");
    };
    const std::string expected = result_of(ones, {});
    Dataset gis = ones;
    gis.mask = redrawn(ones.mask, '\xff', '\0');
    gis.centerline = redrawn(ones.centerline, '\xff', '\0');
    EXPECT_TRUE(result_of(gis, {}) == expected) << "a 255 mask and centerline";
    EXPECT_TRUE(result_of(gis, {"--river-values", "200-255", "--centerline-values", "1,255"}) == expected);
    Dataset land = ones;
    land.mask = redrawn(ones.mask, '\1', '\2');
    EXPECT_FALSE(result_of(land, {}) == expected) << "the land of 2 is river too";
    EXPECT_TRUE(result_of(land, {"--river-values", "1"}) == expected);
    EXPECT_TRUE(result_of(land, {"--like-console"}) == result_of(ones, {"--like-console"}));
}

// Bands of lines read on threads of their own join into the same river: an odd width puts most
// lines' first pixel inside a word, and the bands' bounds fall across the river. With more than one
// thread the result is written beside the fill, each strip of lines once the fill can no longer
// change it: ponds, tributaries that fill last, the raster's edges, centerline pixels off the mask
// and a walk that stops half way give the same files as the run that writes after the fill.
TEST(Batch, SameResultAndReportOnAnyNumberOfThreads)
{
    const SyntheticRiver generated = make_river(300, 2051, shape_for(300, 2051), 7);
    const Dataset river = dataset_of(generated);
    Dataset off_the_mask = river, cut_short = river;
    for (int j = 600; j < 1400; ++j)
        for (int i = 0; i < river.lines; ++i) {
            const auto at = static_cast<std::size_t>(i * river.columns + j);
            if (off_the_mask.centerline[at] == 1)
                off_the_mask.mask[at] = 0;
            if (j == 1000)
                cut_short.centerline[at] = 0;
        }
    struct Case {
        const char* name;
        const Dataset& dataset;
        std::vector<std::string> options;
    };
    std::vector<Case> cases = {
        {"edges not filled", river, {"--like-console"}},
        {"edges filled", river, {"--walk", "chain"}},
        {"centerline off the mask", off_the_mask, {"--like-console"}},
        {"a dead end", cut_short, {"--like-console"}},
        {"the network walk, the chainage beside", river, {"--chainage", "out/c.raw", "--profile", "out/p.csv"}},
    };
#ifdef TALVANE_GIS_OUTPUTS
    // Its sums beside the fill from the river's pixels; a picture pixel covers 4 x 4 of them, and
    // strips end inside a picture pixel's lines.
    cases.push_back({"the quicklook beside", river, {"--quicklook", "out/q.png", "--quicklook-size", "513"}});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        write_dataset(dir, c.dataset);
        dir.write("out/.keep", "");
        std::string first_files;
        for (const char* threads : {"1", "3", "16"}) {
            SCOPED_TRACE(testing::Message() << "--threads " << threads);
            std::vector<std::string> options = {"--threads", threads, "--report", "out/report.json", "--overwrite",
                                                "--quiet"};
            options.insert(options.end(), c.options.begin(), c.options.end());
            const Outcome run = run_talvane_batch(dir, batch_arguments(c.dataset, options));
            ASSERT_TRUE(run.exited);
            ASSERT_EQ(run.exit_status, 0) << run.errors;
            nlohmann::json facts = nlohmann::json::parse(dir.read("out/report.json"));
            facts.erase("wall_time_s");
            std::string files = dir.read("out/res.raw") + facts.dump() + run.errors;
            if (std::find(c.options.begin(), c.options.end(), "--chainage") != c.options.end())
                files += dir.read("out/c.raw") + dir.read("out/p.csv");
            if (dir.exists("out/q.png"))
                files += dir.read("out/q.png");
            if (first_files.empty()) {
                first_files = files;
                EXPECT_GT(facts["river_pixels_filled"].get<int>(), 10000);
                EXPECT_GT(facts["river_pixels_without_value"]["count"].get<int>(), 0) << "ponds";
                continue;
            }
            EXPECT_TRUE(files == first_files) << "a file differs";
        }
    }
}

// Where the system gives fewer threads than asked for (here an address space too small for their
// stacks), the run reads the rest of the bands itself, fills with the threads it got and gives the
// same result. The river is large enough for every stage to ask for threads: bands to read, layers
// to share, a writer.
TEST(Batch, ThreadsTheSystemRefusesAreDoneWithout)
{
    if (!address_space_can_be_limited)
        GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    const TempDir dir;
    const Dataset d = dataset_of(make_river(2048, 2048, shape_for(2048, 2048), 7));
    write_dataset(dir, d);
    dir.write("out/.keep", "");
    const Outcome alone = run_talvane_batch(dir, batch_arguments(d, {"--threads", "1", "--quiet"}));
    ASSERT_EQ(alone.exit_status, 0) << alone.errors;
    const std::string expected = dir.read("out/res.raw");

    Launch launch = talvane_batch_launch(dir, batch_arguments(d, {"--threads", "64", "--overwrite", "--quiet"}));
    launch.address_space_bytes = 256ull << 20;  // far below 64 threads' stacks
    const Outcome limited = talvane::test::run(launch);
    ASSERT_TRUE(limited.exited);
    EXPECT_EQ(limited.exit_status, 0) << limited.errors;
    EXPECT_EQ(limited.errors, alone.errors);
    EXPECT_EQ(dir.read("out/res.raw"), expected);
}

// A raster whose river index alone passes what the machine, or the process, may hold is refused
// before anything is read, with the memory it needs and the limit it passes.
TEST(Batch, ARasterTooLargeForTheMachineIsRefusedBeforeReading)
{
    const TempDir dir;
    const Dataset d{2, 4, bytes_from({"0110", "0110"}), bytes_from({"0110", "0000"}), "0", "1", "10.0", "0", "2", "10.02"};
    write_dataset(dir, d);
    dir.write("out/.keep", "");
    const auto sized = [&](const char* size) {
        dir.write("images/d/mask.txt", size);
        dir.write("images/d/soul.txt", size);
        return talvane_batch_launch(dir, batch_arguments(d));
    };
    const Outcome machine = talvane::test::run(sized("2147483647 2147483647 1 0 255 5\n"));
    EXPECT_EQ(machine.exit_status, 1);
    const std::string needs = "talvane-batch: a raster of 2147483647 lines and 2147483647 columns needs 649 PB of "
                              "memory for the index of its river (0.16 bytes a pixel), more than the ";
    EXPECT_TRUE(machine.errors.starts_with(needs) && machine.errors.ends_with(" this machine has\n")) << machine.errors;
    if (address_space_can_be_limited) {
        Launch launch = sized("100000 100000 1 0 255 5\n");
        launch.address_space_bytes = 1ull << 30;
        const Outcome process = talvane::test::run(launch);
        EXPECT_EQ(process.exit_status, 1);
        EXPECT_EQ(process.errors, "talvane-batch: a raster of 100000 lines and 100000 columns needs 1.5 GB of address "
                                  "space for the index of its river (0.16 bytes a pixel), more than the 1.0 GB this "
                                  "process may take (ulimit -v, ulimit -d)\n");
    }
    EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});
}

TEST(Batch, SummaryOnStandardOutputUnlessQuiet)
{
    const struct {
        Dataset dataset;
        const char* summary;
    } cases[] = {
        {{3, 6, bytes_from({"000000", "111111", "111111"}), bytes_from({"011100", "000000", "000000"}), "0", "1",
          "10.0", "0", "3", "10.03"},
         "3 lines x 6 columns; centerline 3 pixels, path 3 points\n"
         "forks 0, staircase corners 0\n"
         "filled 4 river pixels in 2 passes; 8 river pixels without a value, lines 1 to 2, columns 0 to 5\n"
         "altitudes from 10.00 m to 10.03 m\n"
         "lower end at line 0, column 1; upper end at line 0, column 3\n"},
        {{4, 6, bytes_from({"000000", "111111", "001000", "000100"}),
          bytes_from({"000000", "111111", "000000", "000000"}), "1", "0", "10.0", "1", "5", "10.05"},
         "4 lines x 6 columns; centerline 6 pixels, path 6 points\n"
         "forks 0, staircase corners 0\n"
         "filled 1 river pixel in 2 passes; 1 river pixel without a value, lines 3 to 3, columns 3 to 3\n"
         "altitudes from 10.00 m to 10.04 m\n"
         "lower end at line 1, column 0; upper end at line 1, column 5\n"},
        {{3, 6, bytes_from({"000000", "100001", "000000"}), bytes_from({"000000", "100001", "000000"}), "1", "0",
          "10.0", "1", "5", "10.05"},
         "3 lines x 6 columns; centerline 2 pixels, path 1 point\n"
         "the walk stopped at a dead end at line 1, column 0\n"
         "forks 0, staircase corners 0\n"
         "filled 0 river pixels in 1 pass; 1 river pixel without a value, lines 1 to 1, columns 5 to 5\n"
         "altitudes from 10.00 m to 10.00 m\n"
         "lower end at line 1, column 0; upper end at line 1, column 5\n"},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        write_dataset(dir, c.dataset);
        dir.write("out/.keep", "");
        const Outcome o = run_talvane_batch(dir, batch_arguments(c.dataset, {"--like-console"}));
        EXPECT_EQ(o.exit_status, 0) << o.errors;
        // Progress as GDAL's tools print it, one line a stage, nothing redrawn: a log keeps it
        // readable. A warning ends the line; the stage goes on on the next.
        std::string progress;
        for (const char* stage : {"reading", "walking", "filling", "writing"})
            progress += std::string(stage) + " 0...10...20...30...40...50...60...70...80...90...100 - done.\n";
        if (o.errors.find("warning") == std::string::npos)
            EXPECT_EQ(o.errors, progress);
        else
            EXPECT_NE(o.errors.find("walking 0\ntalvane-batch: warning: the walk met a dead end at line 1, column 0"
                                    " after 1 of 2 centerline pixels; the rest of the centerline has no altitude\n"
                                    "walking ...10...20"),
                      std::string::npos)
                << o.errors;
        EXPECT_EQ(o.errors.find('\r'), std::string::npos);
        EXPECT_TRUE(o.output.starts_with(std::string(c.summary) + "wrote out/res.raw and out/res.txt in ")) << o.output;
    }
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* message;  // part of standard error
};

// The faults of the outputs; the faults it shares with talvane3 are rows of the bad-input matrix.
TEST(Batch, EveryOutputErrorNamesItsCauseAndLeavesNothing)
{
    const Dataset d{4, 6, bytes_from({"011110", "011110", "011110", "011110"}),
                    bytes_from({"001000", "000100", "000100", "001000"}), "0", "2", "10.0", "3", "2", "10.75"};
    const auto with = [&](const std::vector<std::string>& extra) { return batch_arguments(d, extra); };
    const ErrorCase cases[] = {
        {"end outside", with({"--end", "0,-1"}), 1, "--end: 0,-1 lies outside the raster of 4 lines and 6 columns"},
        {"existing output", with({"--output", "out/old.raw"}), 1,
         "'out/old.raw' already exists. Specify the --overwrite option to overwrite it."},
        {"existing report", with({"--report", "out/old.raw"}), 1, "'out/old.raw' already exists"},
        {"output directory missing", with({"--output", "out/none/res.raw"}), 1,
         "cannot create a file in the directory of 'out/none/res.raw': No such file or directory"},
        {"output directory is a file", with({"--output", "out/old.raw/res.raw"}), 1,
         "cannot create a file in the directory of 'out/old.raw/res.raw': Not a directory"},
        {"output named like a descriptor", with({"--output", "out/res.txt"}), 1, "ends in .txt"},
    };
    const TempDir dir;
    write_dataset(dir, d);
    dir.write("out/old.raw", "mine");
    const std::vector<std::string> inputs = dir.list("images/d");
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run_talvane_batch(dir, c.arguments);
        EXPECT_TRUE(o.exited);
        EXPECT_EQ(o.exit_status, c.status);
        EXPECT_NE(o.errors.find(c.message), std::string::npos) << o.errors;
        EXPECT_TRUE(o.errors.starts_with("talvane-batch: ")) << o.errors;
        EXPECT_EQ(o.output, "");
        EXPECT_EQ(dir.list("out"), std::vector<std::string>{"old.raw"});
        EXPECT_EQ(dir.read("out/old.raw"), "mine");
        EXPECT_EQ(dir.list("images/d"), inputs);
    }
    const Outcome replaced = run_talvane_batch(dir, with({"--output", "out/old.raw", "--overwrite", "--quiet"}));
    EXPECT_EQ(replaced.exit_status, 0) << replaced.errors;
    EXPECT_EQ(dir.read("out/old.raw").size(), 4u * 4 * 6);
    EXPECT_EQ(dir.list("out"), (std::vector<std::string>{"old.raw", "old.txt"}));
    struct stat written {};
    ASSERT_EQ(::stat(dir.at("out/old.raw").c_str(), &written), 0);
    EXPECT_NE(written.st_mode & S_IRGRP, 0u) << "a result readable as any new file is";
}

TEST(Batch, HelpAndVersion)
{
    const TempDir dir;
    const Outcome help = run_talvane_batch(dir, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    for (const char* option : {"--mask", "--centerline", "--start", "--start-altitude", "--end", "--end-altitude",
                               "--output", "--size", "--overwrite", "--report", "--trace", "--quiet", "--version",
                               "--mask-band", "--centerline-band", "--start-xy", "--end-xy", "--xy-crs", "--cog", "--co",
                               "--quicklook", "--quicklook-size", "--quicklook-path"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    const Outcome version = run_talvane_batch(dir, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_TRUE(version.output.starts_with("talvane-batch ")) << version.output;
}

}  // namespace
}  // namespace talvane::test

#endif
