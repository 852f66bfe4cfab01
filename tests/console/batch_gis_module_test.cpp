// talvane-batch and its GDAL module as the system loads them: the module only for a run that reads
// or writes a GIS file, found at its place beside the program, in the build tree and installed.
#if defined(TALVANE_BATCH_BINARY) && defined(TALVANE_GDAL_MODULE_FROM_PROGRAM)

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "process.h"
#include "talvane3.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

namespace fs = std::filesystem;

// An absolute prefix, since the runs work in a temporary directory: the relative "raw.raw" they
// write is read back from there.
const std::string sample = std::string(TALVANE_SOURCE_DIR) + "/images/sample/";
const std::string sample_result = "tests/data/sample/river_talvane_m4.raw";

std::vector<std::string> sample_run(const std::string& output, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> arguments = {"--mask", sample + "river_mask.raw", "--centerline",
                                          sample + "river_centerline.raw", "--start", "17,0", "--start-altitude",
                                          "101.25", "--end", "15,49", "--end-altitude", "103.6", "--quiet",
                                          "--like-console", "--output", output};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// A run whose standard error tells each file the dynamic loader opens.
Outcome run_telling_loaded_files(const TempDir& dir, std::vector<std::string> arguments)
{
    Launch launch = talvane_batch_launch(dir, std::move(arguments));
    // env sets the variable for the program alone, so env's own loading stays out of the trace.
    // The program's path must go into the arguments before the next line overwrites it.
    launch.arguments.insert(launch.arguments.begin(), {"LD_DEBUG=files", launch.program});
    launch.program = "/usr/bin/env";
    return run(launch);
}

Outcome run_program(const TempDir& dir, const std::string& program, std::vector<std::string> arguments)
{
    Launch launch = talvane_batch_launch(dir, std::move(arguments));
    launch.program = program;
    return run(launch);
}

// A copy of the program in dir's bin/ with a planted module where it looks for its GDAL module;
// returns the module's path.
std::string program_with_planted_module(const TempDir& dir)
{
    const fs::path root = fs::canonical(dir.path());
    fs::create_directories(dir.at("bin"));
    const std::string module = (root / "bin" / TALVANE_GDAL_MODULE_FROM_PROGRAM).lexically_normal();
    fs::create_directories(fs::path(module).parent_path());
    fs::copy_file(TALVANE_BATCH_BINARY, dir.at("bin/talvane-batch"));
    fs::copy_file(TALVANE_PLANTED_MODULE, module);
    return module;
}

TEST(GdalModule, LoadedOnlyByARunThatNeedsGdal)
{
    const TempDir dir;
    const Outcome raw = run_telling_loaded_files(dir, sample_run("raw.raw"));
    ASSERT_EQ(raw.exit_status, 0) << raw.errors;
    EXPECT_EQ(dir.read("raw.raw"), source_file(sample_result));
    EXPECT_EQ(raw.errors.find("gdal.so"), std::string::npos) << raw.errors;  // the module nor GDAL

    for (const auto& gis_need : {sample_run("result.tif"), sample_run("raw.raw", {"--quicklook", "look.png", "--overwrite"})}) {
        const Outcome gis = run_telling_loaded_files(dir, gis_need);
        ASSERT_EQ(gis.exit_status, 0) << gis.errors;
        EXPECT_NE(gis.errors.find("libtalvane-gdal.so [0];  dynamically loaded by"), std::string::npos) << gis.errors;
        EXPECT_NE(gis.errors.find("file=libgdal.so"), std::string::npos) << gis.errors;
    }
}

TEST(GdalModule, WithoutItGisFilesAreRefusedNamingItAndRawOnesRunAsEver)
{
    const TempDir dir;
    fs::create_directory(dir.at("bin"));
    const std::string program = dir.at("bin/talvane-batch");
    // The program is copied alone, so nothing lies at the module's relative place beside it.
    fs::copy_file(TALVANE_BATCH_BINARY, program);
    const Outcome raw = run_program(dir, program, sample_run("raw.raw"));
    ASSERT_EQ(raw.exit_status, 0) << raw.errors;
    EXPECT_EQ(dir.read("raw.raw"), source_file(sample_result));

    // The directory is made canonical because the program names its real place, whatever links
    // lead there. The module's part is folded by text, as fs::canonical throws for a path that
    // does not exist.
    const std::string module = (fs::canonical(dir.path()) / "bin" / TALVANE_GDAL_MODULE_FROM_PROGRAM).lexically_normal();
    const std::string why = "the GDAL module '" + module +
                            "' cannot be loaded (cannot open shared object file: No such file or directory): ";
    struct Case {
        std::vector<std::string> arguments;
        int exit_status;
        std::string errors;
    };
    // A result that needs GDAL ends with status 1, an option that needs it with 2 and the hint at
    // --help.
    const Case cases[] = {
        {sample_run("result.tif"), 1, why + "writing 'result.tif' needs it; only .raw rasters can be read and written\n"},
        {sample_run("other.raw", {"--quicklook", "look.png"}), 2,
         why + "--quicklook needs it; only .raw rasters can be read and written\nTry 'talvane-batch --help'.\n"},
    };
    for (const Case& c : cases) {
        const Outcome refused = run_program(dir, program, c.arguments);
        EXPECT_EQ(refused.exit_status, c.exit_status);
        EXPECT_EQ(refused.errors, "talvane-batch: " + c.errors);
    }
    // The refused runs add nothing: no result.tif, other.raw or look.png. raw.txt is the
    // descriptor written with raw.raw.
    EXPECT_EQ(dir.list(""), (std::vector<std::string>{"bin", "raw.raw", "raw.txt"}));
}

// A copy of the program with a module planted where it looks for GDAL's. Where another user could
// have put it or could replace it, it is refused unloaded, naming what lets them; where only root
// or the program's owner could, it is loaded (a temporary directory, with the sticky bit, lets no
// one replace the entries of others).
TEST(GdalModule, AModuleAnotherUserCouldHavePutThereIsRefusedUnloaded)
{
    const std::string others_write = "' can be written by users other than its owner";
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> setup;
        std::string refusal;  // after the module's path; empty: the module is loaded
        bool needs_root = false;
    };
    const std::string module_name = fs::path(TALVANE_GDAL_MODULE_FROM_PROGRAM).filename();
    using Setup = std::function<void(const TempDir&)>;
    const auto mode = [](const std::string& path, fs::perms perms) -> Setup {
        return [path, perms](const TempDir& d) { fs::permissions(d.at(path), perms); };
    };
    const auto both = [](Setup first, Setup second) -> Setup {
        return [first, second](const TempDir& d) {
            first(d);
            second(d);
        };
    };
    const fs::perms group_writable = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                     fs::perms::others_exec;
    const Case cases[] = {
        {"its directory writable by all", mode("lib/talvane", fs::perms::all), "lib/talvane" + others_write},
        {"a directory on its way writable by a group others are in",
         both(mode("lib", group_writable), [](const TempDir& d) { ASSERT_EQ(::chown(d.at("lib").c_str(), static_cast<uid_t>(-1), 65534), 0); }),
         "lib" + others_write, true},
        // As a umask of 002 leaves what a user makes: root's group is root's own, as each user's is.
        {"directories writable by their owner's own group",
         both(mode("lib", group_writable), mode("lib/talvane", group_writable)), "", true},
        {"the module writable by all", mode("lib/talvane/" + module_name, fs::perms::all),
         "lib/talvane/" + module_name + others_write},
        {"a link to a directory writable by all",
         [](const TempDir& d) {
             fs::rename(d.at("lib/talvane"), d.at("shared"));
             fs::permissions(d.at("shared"), fs::perms::all);
             fs::create_directory_symlink("../shared", d.at("lib/talvane"));
         },
         "shared" + others_write},
        {"a directory on its way another user's",
         [](const TempDir& d) { ASSERT_EQ(::chown(d.at("lib").c_str(), 65534, 65534), 0); },
         "lib' belongs to user 65534 (nobody), neither root nor the owner of the program", true},
        {"a place only the program's owner writes", [](const TempDir&) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !running_as_root())
            continue;
        const TempDir dir;
        const fs::path root = fs::canonical(dir.path());
        const std::string module = program_with_planted_module(dir);
        c.setup(dir);
        const Outcome o = run_program(dir, dir.at("bin/talvane-batch"), sample_run("result.tif"));
        EXPECT_EQ(o.exit_status, 1);
        const std::string needed = ": writing 'result.tif' needs it; only .raw rasters can be read and written\n";
        if (c.refusal.empty()) {
            EXPECT_EQ(o.errors, "talvane-batch: the GDAL module '" + module +
                                    "' cannot be loaded (undefined symbol: talvane_gdal_formats)" + needed);
            EXPECT_TRUE(dir.exists("planted-module-ran"));
            continue;
        }
        EXPECT_EQ(o.errors, "talvane-batch: the GDAL module '" + module + "' is refused: '" + (root / c.refusal).string() +
                                ", and code put there would run as this program" + needed);
        EXPECT_FALSE(dir.exists("planted-module-ran")) << "the planted module was loaded";
        EXPECT_FALSE(dir.exists("result.tif"));
    }
}

// A raw run with a quicklook loads the module beside its work: one that is found but cannot be
// loaded fails the run once the picture needs it, and leaves none of its files.
TEST(GdalModule, AModuleLoadedBesideTheWorkThatFailsLeavesNoFiles)
{
    const TempDir dir;
    const std::string module = program_with_planted_module(dir);
    dir.write("out/.keep", "");
    const Outcome o = run_program(dir, dir.at("bin/talvane-batch"),
                                  sample_run("out/r.raw", {"--quicklook", "out/q.png", "--report", "out/r.json"}));
    EXPECT_EQ(o.exit_status, 1);
    EXPECT_EQ(o.errors, "talvane-batch: the GDAL module '" + module +
                            "' cannot be loaded (undefined symbol: talvane_gdal_formats): the quicklook 'out/q.png' "
                            "needs it; only .raw rasters can be read and written\n");
    EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});
}

TEST(GdalModule, TheInstalledProgramFindsItsModule)
{
    const TempDir dir;
    Launch install;
    install.program = TALVANE_CMAKE_COMMAND;
    install.arguments = {"--install", TALVANE_BUILD_DIR, "--prefix", dir.at("installed")};
    install.file_size_bytes = 1ull << 30;  // it copies the programs, tens of megabytes under the sanitizers
    const Outcome installed = run(install, 60s);
    ASSERT_EQ(installed.exit_status, 0) << installed.output << installed.errors;
    const Outcome gis = run_program(dir, dir.at("installed/bin/talvane-batch"), sample_run("result.tif"));
    EXPECT_EQ(gis.exit_status, 0) << gis.errors;
    EXPECT_TRUE(dir.exists("result.tif"));
}

}  // namespace
}  // namespace talvane::test

#endif
