// talvane-batch stopped in the middle of its work: by a signal, by the file-size limit, by another
// run that names the same outputs first. Whatever stops it, no output is left half-written, no
// temporary file stays behind, and the outputs a user had are intact.
#ifdef TALVANE_BATCH_BINARY

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "river_files.h"
#include "river_generator.h"

namespace talvane::test {
namespace {

// Large enough that a run is caught working, small enough to stay quick under the sanitizers.
constexpr int river_side = 1200;

struct GeneratedRiver {
    std::vector<std::string> options;  // the inputs and the end points
    std::string descriptor;            // the result descriptor a run writes
};

GeneratedRiver write_generated_river(const TempDir& dir)
{
    const SyntheticRiver river = make_river(river_side, river_side, shape_for(river_side, river_side), 7);
    write_river(dir, river.mask, river.centerline);
    const auto point = [](int line, int column) { return std::to_string(line) + "," + std::to_string(column); };
    const std::string side = std::to_string(river_side);
    return {{"--mask", "images/rivers/m1.raw", "--centerline", "images/rivers/s1.raw", "--start",
             point(river.start_line, river.start_column), "--start-altitude", std::to_string(river.start_altitude_m),
             "--end", point(river.end_line, river.end_column), "--end-altitude", std::to_string(river.end_altitude_m),
             "--quiet"},
            side + "\n" + side + "\n4\n-2147483648\n2147483647\n5\n"};
}

Launch batch_launch(const TempDir& dir, std::vector<std::string> arguments)
{
    Launch launch;
    launch.program = TALVANE_BATCH_BINARY;
    launch.arguments = std::move(arguments);
    launch.working_directory = dir.path();
    return launch;
}

std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& more)
{
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// Outputs a user already had, which a run asked to replace them must leave as they were when it
// does not complete.
const std::vector<std::string> earlier_outputs = {"r.json", "r.raw", "r.trace", "r.txt"};
const std::vector<std::string> every_output = {"--output", "out/r.raw", "--report", "out/r.json",
                                               "--trace", "out/r.trace", "--overwrite"};

void write_earlier_outputs(const TempDir& dir)
{
    for (const std::string& name : earlier_outputs)
        dir.write("out/" + name, "earlier " + name);
}

void expect_earlier_outputs(const TempDir& dir)
{
    EXPECT_EQ(dir.list("out"), earlier_outputs) << "a temporary file or a new output is left";
    for (const std::string& name : earlier_outputs)
        EXPECT_EQ(dir.read("out/" + name), "earlier " + name);
}

// Hidden names beside the outputs: the run's temporary files.
std::size_t temporaries_in(const TempDir& dir)
{
    std::size_t count = 0;
    for (const std::string& name : dir.list("out"))
        count += name.starts_with(".") ? 1u : 0u;
    return count;
}

// Waits until the run has created its temporary files, and so is at work.
void wait_for_temporaries(const TempDir& dir, std::size_t count, Child& child)
{
    while (temporaries_in(dir) < count) {
        ASSERT_TRUE(child.running_after(std::chrono::milliseconds(1))) << "the run ended before its outputs appeared";
    }
}

TEST(BatchInterrupted, ASignalRemovesEveryTemporaryAndEndsTheRunByItself)
{
    const TempDir dir;
    const GeneratedRiver river = write_generated_river(dir);
    write_earlier_outputs(dir);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(signal_number));
        Child child(batch_launch(dir, with(river.options, every_output)));
        wait_for_temporaries(dir, 4, child);
        child.send(signal_number);
        const Outcome o = child.finish();
        EXPECT_FALSE(o.exited) << o.errors;
        EXPECT_EQ(o.signal, signal_number);
        expect_earlier_outputs(dir);
    }
}

TEST(BatchInterrupted, TheFileSizeLimitRemovesEveryTemporary)
{
    // As under ulimit -f: the result outgrows the limit while it is written.
    const TempDir dir;
    const GeneratedRiver river = write_generated_river(dir);
    write_earlier_outputs(dir);
    Launch launch = batch_launch(dir, with(river.options, {"--output", "out/r.raw", "--report", "out/r.json",
                                                           "--overwrite"}));
    launch.file_size_bytes = 1 << 20;
    const Outcome o = run(launch);
    EXPECT_FALSE(o.exited) << o.errors;
    EXPECT_EQ(o.signal, SIGXFSZ);
    expect_earlier_outputs(dir);
}

// Two runs to the same outputs, both past their first check that the outputs do not exist: the
// first to finish names all of them, the other names none.
TEST(BatchInterrupted, OfTwoRunsToOneOutputOnlyOneSucceeds)
{
    const TempDir dir;
    const GeneratedRiver river = write_generated_river(dir);
    dir.write("out/.keep", "");
    const std::vector<std::string> outputs = {"--output", "out/r.raw", "--report", "out/r.json"};
    Child first(batch_launch(dir, with(river.options, outputs)));
    wait_for_temporaries(dir, 3, first);
    first.send(SIGSTOP);
    Child second(batch_launch(dir, with(river.options, outputs)));
    wait_for_temporaries(dir, 6, second);
    first.send(SIGCONT);
    const Outcome a = first.finish(60s);
    const Outcome b = second.finish(60s);
    ASSERT_TRUE(a.exited && b.exited) << a.errors << b.errors;
    EXPECT_EQ(a.exit_status + b.exit_status, 1) << a.errors << b.errors;
    const std::string& refusal = a.exit_status == 1 ? a.errors : b.errors;
    EXPECT_EQ(refusal, "talvane-batch: 'out/r.raw' was created by another program while this run worked; nothing "
                       "was written. Specify the --overwrite option to overwrite it.\n");
    EXPECT_EQ(dir.list("out"), (std::vector<std::string>{".keep", "r.json", "r.raw", "r.txt"}));
    EXPECT_EQ(dir.read("out/r.raw").size(), 4u * river_side * river_side);
    EXPECT_EQ(dir.read("out/r.txt"), river.descriptor);
    EXPECT_EQ(nlohmann::json::parse(dir.read("out/r.json"))["output"], "out/r.raw");
}

// One output's name taken while the run works: the names it had already given are taken back.
TEST(BatchInterrupted, OutputsAreNamedAllTogetherOrNotAtAll)
{
    const TempDir dir;
    const GeneratedRiver river = write_generated_river(dir);
    dir.write("out/.keep", "");
    Child child(batch_launch(dir, with(river.options, {"--output", "out/r.raw", "--report", "out/r.json"})));
    wait_for_temporaries(dir, 3, child);
    dir.write("out/r.json", "another program's");
    const Outcome o = child.finish(60s);
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.errors, "talvane-batch: 'out/r.json' was created by another program while this run worked; nothing "
                        "was written. Specify the --overwrite option to overwrite it.\n");
    EXPECT_EQ(dir.list("out"), (std::vector<std::string>{".keep", "r.json"}));
    EXPECT_EQ(dir.read("out/r.json"), "another program's");
}

}  // namespace
}  // namespace talvane::test

#endif
