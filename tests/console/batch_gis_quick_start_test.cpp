// The README's GIS quick start, its commands taken from the README itself and run as written, in a
// copy of the repository's root that holds the GIS sample and the build under build/release/.
#if defined(TALVANE_BATCH_BINARY) && defined(TALVANE_BUILD_DIR)

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gis_files.h"
#include "process.h"
#include "talvane3.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

// The shell blocks of the README's section that begins with heading, in order.
std::string section_commands(const std::string& readme, const std::string& heading)
{
    // The newlines on both sides make the heading match as a whole line, not as a mention in the
    // text or the start of a longer heading.
    const std::size_t start = readme.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return {};
    // The search starts at the newline that ends the heading, so it cannot find the heading
    // itself. A deeper heading with ### does not end the section, as a space has to follow the two
    // signs.
    const std::size_t end = readme.find("\n## ", start + heading.size() + 1);
    const std::string section = readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string commands;
    // Stopping at the first backquote keeps one block from running into the next; a block with a
    // backquote among its commands would not match. The captured text ends in a newline, so joined
    // blocks do not share a line.
    const std::regex block("\n```sh\n([^`]*)```");
    for (auto match = std::sregex_iterator(section.begin(), section.end(), block); match != std::sregex_iterator();
         ++match)
        commands += (*match)[1].str();
    return commands;
}

// The options the commands give talvane-batch, and the options of the defaults they rely on: a
// mask of 255, Float32 metres out.
std::set<std::string> options_needed(const std::string& commands)
{
    std::set<std::string> options = {"--river-values", "--ot"};
    // The leading space keeps out dashes inside a word, and the match ends before an equals sign
    // or a value.
    const std::regex option(" (--[a-z][a-z-]*)");
    std::istringstream in(commands);
    bool in_a_run = false;
    for (std::string line; std::getline(in, line);) {
        in_a_run = in_a_run || line.find("talvane-batch") != std::string::npos;
        if (!in_a_run)
            continue;
        for (auto match = std::sregex_iterator(line.begin(), line.end(), option); match != std::sregex_iterator();
             ++match)
            options.insert((*match)[1].str());
        // A backslash at the end carries the run on to the next line, so options on continuation
        // lines count, while those of other programs' commands do not.
        in_a_run = !line.empty() && line.back() == '\\';
    }
    return options;
}

// Every row of a CSV file without quotes, by its header's names.
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& text)
{
    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream in(text);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            fields.push_back(cell);
        // The first line with any field is the header.
        if (names.empty()) {
            names = fields;
            continue;
        }
        std::map<std::string, std::string>& row = rows.emplace_back();
        // An empty last cell yields no field, so its name is absent from the row and at() on it
        // throws.
        for (std::size_t k = 0; k < names.size() && k < fields.size(); ++k)
            row[names[k]] = fields[k];
    }
    return rows;
}

TEST(GisBatch, TheReadmesQuickStartRunsAsWritten)
{
    const std::string commands = section_commands(source_file("README.md"), "## GIS quick start: five minutes on a small map");
    ASSERT_FALSE(commands.empty()) << "the README's GIS quick start and its commands";

    const TempDir dir;
    const Outcome help = run_talvane_batch(dir, {"--help"});
    std::vector<std::string> missing;
    // The option must be followed by a space, an equals sign or a comma in the help, so that
    // --mask is not found in --mask-band.
    for (const std::string& option : options_needed(commands))
        if (!std::regex_search(help.output, std::regex(option + "[ =,]")))
            missing.push_back(option);
    if (!missing.empty()) {
        std::string named;
        for (const std::string& option : missing)
            named += " " + option;
        GTEST_SKIP() << "the quick start waits for talvane-batch's" << named;
    }

    namespace fs = std::filesystem;
    fs::create_directories(dir.at("samples"));
    fs::copy(fs::path(TALVANE_SOURCE_DIR) / "samples" / "gis", dir.at("samples/gis"), fs::copy_options::recursive);
    fs::create_directories(dir.at("build"));
    // The link gives the commands the build/release/ path they are written with, without copying
    // the build. Only its parent is created first, as the link itself takes the name release.
    fs::create_directory_symlink(TALVANE_BUILD_DIR, dir.at("build/release"));
    Launch launch;
    launch.program = "/bin/bash";
    // The blocks run as one script, so variables carry over between them. It stops at the first
    // command that fails, also inside a pipe, or at an unset variable.
    launch.arguments = {"-euo", "pipefail", "-c", commands};
    launch.working_directory = dir.path();
    const Outcome o = run(launch, 60s);
    ASSERT_EQ(o.exit_status, 0) << commands << o.output << o.errors;

    // What the quick start says of its outputs.
    const nlohmann::json report = nlohmann::json::parse(dir.read("out/river.json"));
    EXPECT_EQ(report["river_pixels_without_value"]["count"], 0) << "filled to the border";
    EXPECT_EQ(report["network"]["unreached_centerline_pixels"]["count"], 0) << "the tributary walked too";
    for (const char* name : {"Pont Vieux", "Moulin de la Roche"})
        EXPECT_NE(report.dump().find(name), std::string::npos) << name;
    EXPECT_TRUE(dir.exists("out/river.png"));
    EXPECT_TRUE(dir.exists("out/river.pgw"));

    // The typed levels, exact in the report, and in the result's metres on the ends' pixels.
    std::multiset<double> typed = {149.17, 151.45};
    for (const auto& row : csv_rows(dir.read("samples/gis/gauges.csv")))
        typed.insert(std::stod(row.at("altitude_m")));
    std::multiset<double> reported;
    for (const nlohmann::json& gauge : report["network"]["gauges"])
        reported.insert(gauge["altitude_m"].get<double>());
    EXPECT_EQ(reported, typed);
    const ReadBack result = read_gis_raster(dir.at("out/river.tif"));
    EXPECT_EQ(result.type, "Float32");
    for (const auto& [end, metres] : {std::pair{"start", 149.17}, std::pair{"end", 151.45}}) {
        const int line = report[end]["line"], column = report[end]["column"];
        // Values are stored line by line. 149.17 has no exact Float32 form, so the expected number
        // goes through float too; compared as a plain double it would differ.
        EXPECT_EQ(result.values[static_cast<std::size_t>(line * result.columns + column)],
                  static_cast<double>(static_cast<float>(metres)))
            << end;
    }
    std::size_t nan = 0;
    for (const double value : result.values)
        nan += std::isnan(value);
    EXPECT_GT(nan, 0u) << "NaN where there is no water";
}

}  // namespace
}  // namespace talvane::test

#endif
