// talvane-batch stopped in the middle of its work: by a signal, by the file-size limit, by another
// run that names the same outputs first. Whatever stops it, no output is left half-written, no
// temporary file stays behind, and the outputs a user had are intact.
#ifdef TALVANE_BATCH_BINARY

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "river_files.h"
#include "river_generator.h"
#include "talvane_batch.h"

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
    // No pond, whose pixels no value reaches: the runs have nothing to warn of.
    RiverShape shape = shape_for(river_side, river_side);
    shape.ponds = 0;
    const SyntheticRiver river = make_river(river_side, river_side, shape, 7);
    write_river(dir, river.mask, river.centerline);
    const auto point = [](int line, int column) { return std::to_string(line) + "," + std::to_string(column); };
    const std::string side = std::to_string(river_side);
    return {{"--mask", "images/rivers/m1.raw", "--centerline", "images/rivers/s1.raw", "--start",
             point(river.start_line, river.start_column), "--start-altitude", std::to_string(river.start_altitude_m),
             "--end", point(river.end_line, river.end_column), "--end-altitude", std::to_string(river.end_altitude_m),
             "--quiet"},
            side + "\n" + side + "\n4\n-2147483648\n2147483647\n5\n"};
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
                                               "--trace", "out/r.trace", "--overwrite", "--like-console"};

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
std::size_t temporaries_in(const TempDir& dir, const std::vector<std::string>& folders = {"out"})
{
    std::size_t count = 0;
    for (const std::string& folder : folders)
        for (const std::string& name : dir.list(folder))
            count += name.starts_with(".") ? 1u : 0u;
    return count;
}

// Waits until the run has created its temporary files, and so is at work.
void wait_for_temporaries(const TempDir& dir, std::size_t count, Child& child,
                          const std::vector<std::string>& folders = {"out"})
{
    while (temporaries_in(dir, folders) < count) {
        ASSERT_TRUE(child.running_after(std::chrono::milliseconds(1))) << "the run ended before its outputs appeared";
    }
}

void wait_for_a_temporary_ending(const TempDir& dir, const std::string& ending, Child& child)
{
    const auto found = [&] {
        const std::vector<std::string> names = dir.list("out");
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& name) { return name.starts_with(".") && name.ends_with(ending); });
    };
    while (!found()) {
        ASSERT_TRUE(child.running_after(std::chrono::milliseconds(0))) << "the run ended before '" << ending << "' appeared";
    }
}

TEST(BatchInterrupted, ASignalRemovesEveryTemporaryAndEndsTheRunByItself)
{
    const TempDir dir;
    const GeneratedRiver river = write_generated_river(dir);
    write_earlier_outputs(dir);
    struct Case {
        int signal_number;
        bool from_the_file_size_limit;  // as under ulimit -f: the result outgrows the limit as it is written
        std::vector<std::string> outputs = every_output;
        std::size_t temporaries = 4;
        // Signalled once a temporary file whose name ends so appears, rather than once there are
        // as many temporaries as above.
        std::string signalled_at = {};
    };
    std::vector<Case> cases = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGPIPE, false},
                               {SIGXFSZ, false}, {SIGXFSZ, true},
                               // The CPU-time limit, a timer, and the warnings batch systems send
                               // before a kill.
                               {SIGXCPU, false}, {SIGALRM, false}, {SIGUSR1, false}, {SIGUSR2, false},
                               // The network walk's profile.
                               {SIGTERM, false,
                                {"--output", "out/r.raw", "--walk", "network", "--profile", "out/p.csv", "--report",
                                 "out/r.json", "--overwrite"},
                                4}};
#ifdef TALVANE_GIS_OUTPUTS
    // A Cloud-Optimized GeoTIFF, the GeoTIFF it is copied from, and the quicklook.
    cases.push_back({SIGTERM, false,
                     {"--output", "out/g.tif", "--cog", "--quicklook", "out/q.png", "--report", "out/r.json",
                      "--overwrite"},
                     4});
    // The same stopped while its overviews are written, each level in a file of its own beside it;
    // and copied by GDAL's driver, for an option only the driver follows.
    for (const int signal_number : {SIGTERM, SIGXCPU})
        cases.push_back({signal_number, false, {"--output", "out/g.tif", "--cog", "--report", "out/r.json", "--overwrite"},
                         0, ".tif.ovr2.tif"});
    cases.push_back({SIGTERM, false,
                     {"--output", "out/g.tif", "--cog", "--co", "RESAMPLING=NEAREST", "--report", "out/r.json",
                      "--overwrite"},
                     0, ".tif.ovr.tmp"});
    // A format written with a header beside it, and one written by copying from a GeoTIFF: each
    // outgrows the limit with what it is written with on disk. (A grid without georeferencing, as
    // this river's, is refused in AAIGrid, which would give it back upside down.)
    for (const char* result : {"out/g.bil", "out/g.grd"})
        cases.push_back({SIGXFSZ, true, {"--output", result, "--report", "out/r.json", "--overwrite"}});
#endif
    for (const Case& c : cases) {
        std::string outputs;
        for (const std::string& word : c.outputs)
            outputs += " " + word;
        SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.from_the_file_size_limit ? ", the limit" : "") +
                     ":" + outputs);
        Launch launch = talvane_batch_launch(dir, with(river.options, c.outputs));
        if (c.from_the_file_size_limit)
            launch.file_size_bytes = 1 << 20;
        Child child(launch);
        if (!c.signalled_at.empty())
            wait_for_a_temporary_ending(dir, c.signalled_at, child);
        else if (!c.from_the_file_size_limit)
            wait_for_temporaries(dir, c.temporaries, child);
        if (!c.from_the_file_size_limit)
            child.send(c.signal_number);
        const Outcome o = child.finish();
        EXPECT_FALSE(o.exited) << o.errors;
        EXPECT_EQ(o.signal, c.signal_number);
        expect_earlier_outputs(dir);
    }
}

// Two runs to the same outputs, both past their first check that the outputs do not exist: the
// first to finish names all of them, the other names none.
TEST(BatchInterrupted, OfTwoRunsToOneOutputOnlyOneSucceeds)
{
    const TempDir dir;
    const GeneratedRiver river = write_generated_river(dir);
    std::filesystem::create_directory(dir.at("out"));
    const std::vector<std::string> outputs = {"--output", "out/r.raw", "--report", "out/r.json"};
    Child first(talvane_batch_launch(dir, with(river.options, outputs)));
    wait_for_temporaries(dir, 3, first);
    first.send(SIGSTOP);
    Child second(talvane_batch_launch(dir, with(river.options, outputs)));
    wait_for_temporaries(dir, 6, second);
    first.send(SIGCONT);
    const Outcome a = first.finish(60s);
    const Outcome b = second.finish(60s);
    ASSERT_TRUE(a.exited && b.exited) << a.errors << b.errors;
    EXPECT_EQ(a.exit_status + b.exit_status, 1) << a.errors << b.errors;
    const std::string& refusal = a.exit_status == 1 ? a.errors : b.errors;
    EXPECT_EQ(refusal, "talvane-batch: 'out/r.raw' was created by another program while this run worked; nothing "
                       "was written. Specify the --overwrite option to overwrite it.\n");
    EXPECT_EQ(dir.list("out"), (std::vector<std::string>{"r.json", "r.raw", "r.txt"}));
    EXPECT_EQ(dir.read("out/r.raw").size(), 4u * river_side * river_side);
    EXPECT_EQ(dir.read("out/r.txt"), river.descriptor);
    EXPECT_EQ(nlohmann::json::parse(dir.read("out/r.json"))["output"], "out/r.raw");
}

// A later output cannot take its name while the run is held: the names already given are taken
// back, and the files that had them are there again.
TEST(BatchInterrupted, OutputsAreNamedAllTogetherOrNotAtAll)
{
    const struct {
        const char* name;
        std::vector<std::string> outputs;
        bool earlier_outputs;  // out/r.raw and out/r.txt, which the run replaces
        std::function<void(const TempDir&)> meanwhile;
        const char* message;
        std::vector<std::string> listed;  // in out/
    } cases[] = {
        {"the report's name taken", {"--output", "out/r.raw", "--report", "out/r.json"}, false,
         [](const TempDir& d) { d.write("out/r.json", "another program's"); },
         "'out/r.json' was created by another program while this run worked; nothing was written. Specify the "
         "--overwrite option to overwrite it.",
         {"r.json"}},
        {"the report's directory moved, earlier outputs replaced",
         {"--output", "out/r.raw", "--report", "reports/r.json", "--overwrite"}, true,
         [](const TempDir& d) { std::filesystem::rename(d.at("reports"), d.at("moved")); },
         "cannot write 'reports/r.json': No such file or directory", {"r.raw", "r.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const GeneratedRiver river = write_generated_river(dir);
        std::filesystem::create_directory(dir.at("out"));
        std::filesystem::create_directory(dir.at("reports"));
        if (c.earlier_outputs) {
            dir.write("out/r.raw", "earlier r.raw");
            dir.write("out/r.txt", "earlier r.txt");
        }
        Child child(talvane_batch_launch(dir, with(river.options, c.outputs)));
        wait_for_temporaries(dir, 3, child, {"out", "reports"});
        child.send(SIGSTOP);
        c.meanwhile(dir);
        child.send(SIGCONT);
        const Outcome o = child.finish(60s);
        EXPECT_EQ(o.exit_status, 1);
        EXPECT_EQ(o.errors, "talvane-batch: " + std::string(c.message) + "\n");
        EXPECT_EQ(dir.list("out"), c.listed);
        for (const std::string& name : c.listed)
            EXPECT_EQ(dir.read("out/" + name), name == "r.json" ? "another program's" : "earlier " + name);
    }
}

}  // namespace
}  // namespace talvane::test

#endif
