// talvane-batch's network walk as its users run it: a confluence with a gauge on the tributary,
// the profile and the report it writes, the two-gauge walk that is the chain walk, and every
// refusal naming the gauge, the pixel or the gap, with nothing left behind.
#ifdef TALVANE_BATCH_BINARY

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "grids.h"
#include "river_files.h"
#include "river_generator.h"
#include "talvane3.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

// Runs the talvane-batch program on small rivers drawn in the test or generated, and checks its
// exit status, its exact messages and the files it leaves. A test writes a mask and a centerline
// into a temporary directory, builds the command line with network_run, runs it, then compares the
// raster, the profile CSV or the JSON report with values worked out by hand or with another run's.
// The runs of one test share its directory and write the same out/r.raw, so a run that follows a
// successful one there passes --overwrite. Refused runs are checked word for word, since the
// message has to name the gauge, pixel or file line at fault.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    // The first list is a copy, so a caller's own list stays as it was:
    // FallingWaterOnlyWhenAllowed uses its dip options alone, then again with --allow-decrease
    // added.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A run on images/rivers/m1 and s1 into out/, by the network walk unless extra says otherwise.
std::vector<std::string> network_run(const std::string& start, const std::string& end, const std::string& lower_m,
                                     const std::string& upper_m, const std::vector<std::string>& extra)
{
    // The result's name is fixed here, so a test that needs two results side by side has to spell
    // out one of the command lines itself. --quiet is in every list this returns; the tests that
    // read the printed summary rely on that when they search for it and erase it without checking
    // that it was found.
    return joined({"--mask", "images/rivers/m1.raw", "--centerline", "images/rivers/s1.raw",
                   "--start", start, "--end", end, "--start-altitude", lower_m, "--end-altitude", upper_m,
                   "--output", "out/r.raw", "--quiet"},
                  extra);
}

// A main river along line 4 and a tributary that joins it at 4,4 from above.
const Raster<unsigned char> confluence_mask = make_bytes({"011111110",
                                                          "011111110",
                                                          "011111110",
                                                          "111111111",
                                                          "111111111",
                                                          "011111110",
                                                          "011111110"});
// Nine pixels of main river and three of tributary, whose tip at 1,4 is where the tests put its
// gauge. The twelve pixels are the twelve rows of the profile and the path_length of the report.
const Raster<unsigned char> confluence_centerline = make_bytes({"000000000",
                                                                "000010000",
                                                                "000010000",
                                                                "000010000",
                                                                "111111111",
                                                                "000000000",
                                                                "000000000"});

TEST(BatchNetwork, ValuesTheTributaryFromItsGaugeAndWritesTheProfile)
{
    const TempDir dir;
    write_river(dir, confluence_mask, confluence_centerline);
    dir.write("out/gauges.csv", "station,altitude_m,column,line\ntributary,11.0,4,1\n");
    const Outcome run = run_talvane_batch(
        dir, network_run("4,0", "4,8", "10", "10.8",
                         {"--gauges", "out/gauges.csv", "--interpolate", "distance", "--profile", "out/p.csv",
                          "--report", "out/r.json"}));
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    // Every centerline pixel is reached and the water rises all the way, so there is nothing to
    // warn of and the error stream stays empty.
    EXPECT_EQ(run.errors, "");
    // 10 cm per pixel size on the route; the tributary climbs from its junction's 10.4 m to
    // 11 m over 3 pixel sizes. The descriptor's pixels are 5 map units wide.
    EXPECT_EQ(dir.read("out/p.csv"), "branch,line,column,distance,distance_m,altitude_m,gauge,gauge_name\n"
                                     "0,4,0,0,0,10.00,1,\n"
                                     "0,4,1,1,5,10.10,0,\n"
                                     "0,4,2,2,10,10.20,0,\n"
                                     "0,4,3,3,15,10.30,0,\n"
                                     "0,4,4,4,20,10.40,0,\n"
                                     "0,4,5,5,25,10.50,0,\n"
                                     "0,4,6,6,30,10.60,0,\n"
                                     "0,4,7,7,35,10.70,0,\n"
                                     "0,4,8,8,40,10.80,1,\n"
                                     "1,3,4,5,25,10.60,0,\n"
                                     "1,2,4,6,30,10.80,0,\n"
                                     "1,1,4,7,35,11.00,1,tributary\n");
    const nlohmann::json report = nlohmann::json::parse(dir.read("out/r.json"));
    const nlohmann::json& network = report["network"];
    EXPECT_EQ(network["route"], (nlohmann::json{{"pixels", 9}, {"length", 8.0}}));
    // The junction pixel 4,4 belongs to the route and is not counted again for the branch: 9 and
    // 3, not 9 and 4.
    EXPECT_EQ(network["centerline_pixels_valued"], (nlohmann::json{{"route", 9}, {"branches", 3}}));
    EXPECT_EQ(network["junctions"], 1);
    ASSERT_EQ(network["branches"].size(), 1u);
    EXPECT_EQ(network["branches"][0]["junction"], (nlohmann::json{{"line", 4}, {"column", 4}}));
    // A branch's length is measured from its junction, 4,4 to 1,4, whereas the gauge's distance
    // further down is measured from the start of the route.
    EXPECT_EQ(network["branches"][0]["length"], 3.0);
    ASSERT_EQ(network["gauges"].size(), 3u);
    EXPECT_EQ(network["gauges"][2]["gauge"], "'out/gauges.csv' line 2");
    EXPECT_EQ(network["gauges"][2]["name"], "tributary");
    // An end point given on the command line has no station name, and the report says so with a
    // null, where the profile leaves the field empty.
    EXPECT_EQ(network["gauges"][0]["name"], nullptr);
    EXPECT_EQ(network["gauges"][2]["branch"], 1);
    // 4 pixel sizes along the route to the junction and 3 up the tributary.
    EXPECT_EQ(network["gauges"][2]["distance"], 7.0);
    EXPECT_EQ(network["unreached_centerline_pixels"]["count"], 0);
    EXPECT_EQ(report["altitude_range_m"]["highest"], 11.0);
    // Route and branch pixels together, 9 + 3, unlike the route's own count of 9 above.
    EXPECT_EQ(report["path_length"], 12);
}

// A spreadsheet set to a language with a decimal comma exports its CSV split by semicolons.
TEST(BatchNetwork, ReadsGaugeFilesSplitBySemicolons)
{
    const TempDir dir;
    write_river(dir, confluence_mask, confluence_centerline);
    // Writes one gauge file, runs on it and hands back the profile, so that files can be compared
    // by what they lead to. --overwrite lets each call replace the outputs of the call before. The
    // status is checked with EXPECT_EQ because an ASSERT returns without a value, which does not
    // compile in a function that returns a string.
    const auto profile = [&](const std::string& csv) {
        dir.write("out/gauges.csv", csv);
        const Outcome run = run_talvane_batch(
            dir, network_run("4,0", "4,8", "10", "10.8",
                             {"--gauges", "out/gauges.csv", "--profile", "out/p.csv", "--overwrite"}));
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        return dir.read("out/p.csv");
    };
    // The comma-separated file sets the standard for the others. Its station name holds a
    // semicolon, which must not be taken for a separator inside quotes; the profile is split by
    // commas, so there the name needs no quotes.
    const std::string expected = profile("station,altitude_m,column,line\n\"Pont; amont\",11.05,4,1\n");
    EXPECT_NE(expected.find(",11.05,1,Pont; amont\n"), std::string::npos) << expected;
    // The first file has decimal commas and lines ended by CR LF, the second full stops and
    // capitals in its header. Semicolons alone therefore do not settle the decimal sign: 11,05 and
    // 11.05 must both be read as 11.05 m.
    for (const char* csv : {"station;altitude_m;column;line\r\n\"Pont; amont\";11,05;4;1\r\n",
                            "Station;Altitude_m;Column;Line\n\"Pont; amont\";11.05;4;1\n"}) {
        SCOPED_TRACE(csv);
        EXPECT_EQ(profile(csv), expected);
    }
}

// Spreadsheets and statistics packages quote a field that holds a comma, and some quote every
// name, the header's too; a station's level is often kept under a name of its own: such a file
// gives what the same gauge on the command line gives.
TEST(BatchNetwork, ReadsGaugeFilesAsSpreadsheetsKeepThem)
{
    const TempDir dir;
    write_river(dir, confluence_mask, confluence_centerline);
    dir.write("out/.keep", "");
    // The gauge typed as line,column,altitude gives the raster that each file below has to
    // reproduce byte for byte. A raster holds no station names, so only the pixel and the altitude
    // count in the comparison.
    ASSERT_EQ(run_talvane_batch(dir, network_run("4,0", "4,8", "10", "10.8", {"--gauge", "1,4,11"})).exit_status, 0);
    const std::string expected = dir.read("out/r.raw");
    // Each file comes with the further options it needs. The second has a column without a name in
    // front and doubled quotes inside a name; the third has spaces around quoted numbers and a
    // note column that must be passed over. In the last, altitude_m holds 99 and Level holds 11:
    // only a run that follows --gauge-field, whatever the capitals, matches the 11 m of the first
    // run.
    const std::vector<std::pair<const char*, std::vector<std::string>>> files = {
        {"station,line,column,altitude_m\n\"Pont, amont\",1,4,11\n", {}},
        {"\"\",\"station\",\"line\",\"column\",\"altitude_m\"\n\"1\",\"Pont \"\"neuf\"\"\",1,4,11\n", {}},
        {"line,column,altitude_m,note\n \"1\" , \"4\",\"11\",\"\"\n", {}},
        {"line,column,altitude_m,Level\n1,4,99,11\n", {"--gauge-field", "level"}},
    };
    for (const auto& [csv, more] : files) {
        SCOPED_TRACE(csv);
        // Kept outside out/, and written anew for each file under the same name.
        dir.write("g.csv", csv);
        std::vector<std::string> options = {"--gauges", "g.csv", "--overwrite"};
        options.insert(options.end(), more.begin(), more.end());
        const Outcome run = run_talvane_batch(dir, network_run("4,0", "4,8", "10", "10.8", options));
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(dir.read("out/r.raw"), expected);
    }
}

TEST(BatchNetwork, FillsToTheBorderAndCarriesTheDistanceAlongTheChannel)
{
    const TempDir dir;
    write_river(dir, confluence_mask, confluence_centerline);
    dir.write("out/.keep", "");
    // Both rasters come from one run, so the altitudes and the distances below belong to the same
    // walk and the same filling.
    const Outcome run = run_talvane_batch(
        dir, network_run("4,0", "4,8", "10", "10.8",
                         {"--gauge", "1,4,11", "--interpolate", "distance", "--fill-edges", "--chainage", "out/c.raw"}));
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    // The first and last lines and columns are river where the mask says so, filled from inside.
    EXPECT_EQ(dir.read("out/r.raw"), result_raster({-99999, 1092, 1095, 1100, 1100, 1100, 1095, 1092, -99999,
                                                    -99999, 1061, 1090, 1090, 1100, 1090, 1090, 1081, -99999,
                                                    -99999, 1011, 1049, 1080, 1080, 1080, 1071, 1068, -99999,
                                                    1005,   1010, 1020, 1046, 1060, 1058, 1060, 1070, 1075,
                                                    1000,   1010, 1020, 1030, 1040, 1050, 1060, 1070, 1080,
                                                    -99999, 1010, 1020, 1030, 1040, 1050, 1060, 1070, -99999,
                                                    -99999, 1015, 1020, 1030, 1040, 1050, 1060, 1065, -99999}));
    // Hundredths of a pixel size from the start, by the same means as the altitudes: the tributary
    // counts from its junction's 4 pixel sizes.
    EXPECT_EQ(dir.read("out/c.raw"), result_raster({-99999, 663, 675, 700, 700, 700, 675, 663, -99999,
                                                    -99999, 458, 650, 650, 700, 650, 650, 656, -99999,
                                                    -99999, 117, 390, 600, 600, 600, 614, 683, -99999,
                                                    50,     100, 200, 400, 500, 520, 600, 700, 750,
                                                    0,      100, 200, 300, 400, 500, 600, 700, 800,
                                                    -99999, 100, 200, 300, 400, 500, 600, 700, -99999,
                                                    -99999, 150, 200, 300, 400, 500, 600, 650, -99999}));
    // The distances share the size, cell type and no-value mark of the altitudes, so the two
    // descriptors must be the same text.
    EXPECT_EQ(dir.read("out/c.txt"), dir.read("out/r.txt"));

    // With --no-fill-edges the border keeps no value, as the console program leaves it.
    const Outcome inside = run_talvane_batch(
        dir, network_run("4,0", "4,8", "10", "10.8",
                         {"--gauge", "1,4,11", "--interpolate", "distance", "--no-fill-edges", "--overwrite"}));
    ASSERT_EQ(inside.exit_status, 0) << inside.errors;
    const std::string values = dir.read("out/r.raw");
    // A value takes 4 bytes, so the first 36 bytes are the whole first line of nine. Seven of its
    // pixels are river and had values such as 1092 when the border was filled.
    EXPECT_EQ(values.substr(0, 9 * 4), result_raster(std::vector<int>(9, -99999)));
    EXPECT_EQ(values.substr(3 * 9 * 4, 4), result_raster({-99999}));
}

TEST(BatchNetwork, TwoGaugesOnTheSampleRiverGiveTheChainWalksResult)
{
    const TempDir dir;
    dir.write("images/rivers/m1.raw", source_file("images/sample/river_mask.raw"));
    dir.write("images/rivers/m1.txt", source_file("images/sample/river_mask.txt"));
    dir.write("images/rivers/s1.raw", source_file("images/sample/river_centerline.raw"));
    dir.write("images/rivers/s1.txt", source_file("images/sample/river_centerline.txt"));
    dir.write("out/.keep", "");
    // Spelled out rather than built by network_run, which would write to out/r.raw: the chain
    // walk's result needs a name of its own to be there still when the network walk's is compared
    // with it.
    const std::vector<std::string> chain = {"--mask", "images/rivers/m1.raw", "--centerline", "images/rivers/s1.raw",
                                            "--start", "17,0", "--end", "15,49", "--start-altitude", "101.25",
                                            "--end-altitude", "103.6", "--output", "out/chain.raw", "--quiet",
                                            "--walk", "chain", "--no-fill-edges"};
    ASSERT_EQ(run_talvane_batch(dir, chain).exit_status, 0);
    // The altitudes are shared out by steps and the border is left unfilled, as in the chain run.
    // Filling the border in only one of the two runs could make the rasters differ for a reason
    // that has nothing to do with the walk.
    const Outcome network =
        run_talvane_batch(dir, network_run("17,0", "15,49", "101.25", "103.6",
                                           {"--interpolate", "steps", "--no-fill-edges"}));
    ASSERT_EQ(network.exit_status, 0) << network.errors;
    // The whole files are compared, so a difference of one centimetre in one pixel fails the test.
    EXPECT_EQ(dir.read("out/r.raw"), dir.read("out/chain.raw"));
    EXPECT_EQ(dir.read("out/r.txt"), dir.read("out/chain.txt"));
}

// The centimetres of a raw result at line, column.
int centimetres_at(const std::string& raster, int columns, int line, int column)
{
    std::int32_t value = 0;
    std::memcpy(&value, raster.data() + 4 * static_cast<std::size_t>(line * columns + column), 4);
    return value;
}

// Levels whose product by 100 falls short of the centimetre typed, or whose steps fall short at the
// upper end: each walk holds the ends and the gauges to the centimetre typed, and only the console
// program's rules keep its own centimetres.
TEST(BatchNetwork, TypedLevelsComeOutExactly)
{
    // The _cm columns are the typed levels times 100. The console's lower end is one centimetre
    // short in every row, as 150.07 giving 15006; its upper end is short in three of the six, as
    // 150.13 giving 15012, while 38.07 does give 3807. The levels cannot be swapped for rounder
    // ones, since many products by 100 come out whole and would show no difference.
    const struct {
        const char *lower, *gauge, *upper;
        int lower_cm, gauge_cm, upper_cm;
        int console_lower_cm, console_upper_cm;  // the chain walk's steps over 8 pixels, truncated
    } levels[] = {
        {"150.07", "150.1", "150.13", 15007, 15010, 15013, 15006, 15012},
        {"38.01", "38.04", "38.07", 3801, 3804, 3807, 3800, 3807},
        {"8.2", "8.6", "8.9", 820, 860, 890, 819, 889},
        {"4.35", "4.38", "4.41", 435, 438, 441, 434, 441},
        {"99.99", "100.02", "100.05", 9999, 10002, 10005, 9998, 10004},
        {"1234.56", "1234.6", "1234.62", 123456, 123460, 123462, 123455, 123462},
    };
    const TempDir dir;
    // The centerline is the middle line, from 1,0 to 1,7, with the gauge at 1,3. All the values
    // read below are on it, so none of them depends on how the rest of the mask is filled.
    write_river(dir, make_bytes({"11111111", "11111111", "11111111"}), make_bytes({"00000000", "11111111", "00000000"}));
    dir.write("out/.keep", "");
    for (const auto& l : levels) {
        SCOPED_TRACE(l.lower);
        dir.write("g.csv", std::string("line,column,altitude_m\n1,3,") + l.gauge + "\n");
        // The network walk with its default way of sharing out altitudes, the network walk by
        // steps, and the chain walk, which is given no gauge.
        for (const std::vector<std::string>& walk : std::vector<std::vector<std::string>>{
                 {"--gauges", "g.csv"}, {"--gauges", "g.csv", "--interpolate", "steps"}, {"--walk", "chain"}}) {
            // The last word tells the three apart in a failure: g.csv, steps or chain.
            SCOPED_TRACE(walk.back());
            const Outcome o =
                run_talvane_batch(dir, network_run("1,0", "1,7", l.lower, l.upper, joined(walk, {"--overwrite"})));
            ASSERT_EQ(o.exit_status, 0) << o.errors;
            const std::string result = dir.read("out/r.raw");
            EXPECT_EQ(centimetres_at(result, 8, 1, 0), l.lower_cm);
            EXPECT_EQ(centimetres_at(result, 8, 1, 7), l.upper_cm);
            // Only the two network walks were given the gauge. The chain walk knows nothing but
            // the end points, so its value at 1,3 need not be the gauge's.
            if (walk.front() == "--gauges") {
                EXPECT_EQ(centimetres_at(result, 8, 1, 3), l.gauge_cm);
            }
        }
        // The same end points under the console program's rules, without a gauge. These
        // centimetres are expected to be short, and a change that rounds them to the typed level
        // breaks the match with the console program.
        const Outcome o =
            run_talvane_batch(dir, network_run("1,0", "1,7", l.lower, l.upper, {"--overwrite", "--like-console"}));
        ASSERT_EQ(o.exit_status, 0) << o.errors;
        const std::string result = dir.read("out/r.raw");
        EXPECT_EQ(centimetres_at(result, 8, 1, 0), l.console_lower_cm);
        EXPECT_EQ(centimetres_at(result, 8, 1, 7), l.console_upper_cm);
    }
}

// A side arm around an island, leaving the route at 2,1 and rejoining it at 2,5.
const Raster<unsigned char> island_centerline = make_bytes({"0111110",
                                                            "0100010",
                                                            "1111111"});

TEST(BatchNetwork, AThickLineAroundAnIslandIsOneArmAndItsSidePixelsAreCountedApart)
{
    const TempDir dir;
    const SyntheticRiver river = make_thick_islands(3, 1, 1);
    write_river(dir, river.mask, river.centerline);
    dir.write("out/.keep", "");
    // The start is taken to be in column 0, whereas the column of the end is read from the
    // generated river.
    const std::string start = std::to_string(river.start_line) + ",0";
    const std::string end = std::to_string(river.end_line) + "," + std::to_string(river.end_column);
    std::vector<std::string> run = network_run(start, end, "100", "100.5", {"--profile", "out/p.csv", "--report", "out/r.json"});
    // Without --quiet the run prints the summary that the last check searches.
    run.erase(std::find(run.begin(), run.end(), "--quiet"));
    const Outcome outcome = run_talvane_batch(dir, run);
    ASSERT_EQ(outcome.exit_status, 0) << outcome.errors;
    const nlohmann::json network = nlohmann::json::parse(dir.read("out/r.json"))["network"];
    EXPECT_EQ(network["arms"].size(), 1u);
    // The single arm is counted as two branches, one from each of its junctions up to where they
    // meet.
    EXPECT_EQ(network["branches"].size(), 2u);
    const int beside = network["pixels_beside_threads"];
    // Each centerline pixel falls under just one of three counts: on the route, on a branch, or
    // beside a thread. Their sum is compared below with the pixels actually drawn, so one that is
    // lost or counted twice shows.
    const int valued = network["centerline_pixels_valued"]["route"].get<int>() +
                       network["centerline_pixels_valued"]["branches"].get<int>() + beside;
    // More than half of the pixels lie beside a thread, so the line really is thick; on a line one
    // pixel wide this test would prove little.
    EXPECT_GT(beside, valued / 2);
    // One row for every centerline pixel, beside a thread or on it.
    const std::string profile = dir.read("out/p.csv");
    // The header row accounts for the one line more.
    EXPECT_EQ(static_cast<int>(std::count(profile.begin(), profile.end(), '\n')), valued + 1);
    EXPECT_EQ(static_cast<long>(valued), std::count(river.centerline.cells().begin(), river.centerline.cells().end(), 1));
    EXPECT_NE(outcome.output.find("; " + std::to_string(beside) + " pixels beside the threads of thick lines; "),
              std::string::npos)
        << outcome.output;
}

TEST(BatchNetwork, AnArmAroundAnIslandRunsFromJunctionToJunction)
{
    const TempDir dir;
    write_river(dir, make_bytes({"1111111", "1111111", "1111111"}), island_centerline);
    dir.write("out/.keep", "");
    // The route climbs 1.5 m over 6 pixels, 0.25 m each, so the junctions at 2,1 and 2,5 stand at
    // 10.25 m and 11.25 m. The arm's 7 pixels make 8 steps between them, which gives the 0.125 m a
    // pixel below.
    const Outcome run = run_talvane_batch(
        dir, network_run("2,0", "2,6", "10", "11.5",
                         {"--interpolate", "steps", "--profile", "out/p.csv", "--report", "out/r.json"}));
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    // Both the altitude and the distance run on from one junction's to the other's: 0.125 m a
    // pixel, and the arm's 4 + 2 sqrt(2) pixel sizes mapped onto the route's 4.
    EXPECT_EQ(dir.read("out/p.csv"), "branch,line,column,distance,distance_m,altitude_m,gauge,gauge_name\n"
                                     "0,2,0,0,0,10.00,1,\n"
                                     "0,2,1,1,5,10.25,0,\n"
                                     "0,2,2,2,10,10.50,0,\n"
                                     "0,2,3,3,15,10.75,0,\n"
                                     "0,2,4,4,20,11.00,0,\n"
                                     "0,2,5,5,25,11.25,0,\n"
                                     "0,2,6,6,30,11.50,1,\n"
                                     "1,1,1,1.585786437626905,7.928932188134525,10.37,0,\n"
                                     "1,0,1,2,10,10.50,0,\n"
                                     "1,0,2,2.414213562373095,12.071067811865476,10.62,0,\n"
                                     "1,0,3,3,15,10.75,0,\n"
                                     "2,0,4,3.585786437626905,17.928932188134524,10.87,0,\n"
                                     "2,0,5,3.9999999999999996,19.999999999999996,11.00,0,\n"
                                     "2,1,5,4.414213562373095,22.071067811865476,11.12,0,\n");
    const nlohmann::json network = nlohmann::json::parse(dir.read("out/r.json"))["network"];
    ASSERT_EQ(network["arms"].size(), 1u);
    // The arm is described by its two junctions, which are pixels of the route and not of the arm.
    const nlohmann::json& arm = network["arms"][0];
    EXPECT_EQ(arm["first_end"], (nlohmann::json{{"line", 2}, {"column", 1}}));
    EXPECT_EQ(arm["second_end"], (nlohmann::json{{"line", 2}, {"column", 5}}));
    // The second junction keeps its distance along the route, 5, although the way round the arm is
    // longer. The arm's distances are shrunk to fit: its first pixel, one pixel size from the
    // junction, lies 4 / (4 + 2 sqrt(2)) = 0.586 beyond 1, at 1.586.
    EXPECT_EQ(arm["second_distance"], 5.0);
    EXPECT_EQ(arm["pixels"], 7);
    EXPECT_EQ(arm["meets"], (nlohmann::json{{"from", {{"line", 0}, {"column", 3}}},
                                            {"to", {{"line", 0}, {"column", 4}}},
                                            {"width", 1.0}}));
    EXPECT_EQ(network["branches"].size(), 2u);
    // The same river once more, now for the printed summary, so --quiet has to go and the earlier
    // result may be replaced.
    std::vector<std::string> told = network_run("2,0", "2,6", "10", "11.5", {"--overwrite"});
    told.erase(std::find(told.begin(), told.end(), "--quiet"));
    const Outcome summary = run_talvane_batch(dir, told);
    ASSERT_EQ(summary.exit_status, 0) << summary.errors;
    EXPECT_NE(summary.output.find("network route 7 pixels, 6.00 pixel sizes long; 2 branches of 7 pixels from 2 "
                                  "junctions; 1 arm between two junctions; 0 gaps bridged;"),
              std::string::npos)
        << summary.output;

    // A gauge on the arm above the junction the arm rises to: the water would fall to it.
    const Outcome refused = run_talvane_batch(dir, network_run("2,0", "2,6", "10", "11.5", {"--gauge", "0,3,11.5", "--overwrite"}));
    // The gauge's 11.5 m has to be compared with an altitude that the walk works out itself: the
    // junction at 2,5 is 5 pixels up the route, at 10 + 5 * 0.25 = 11.25 m. It is not enough to
    // compare gauges with gauges.
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.errors, "talvane-batch: the water falls going upstream, from --gauge 0,3,11.5 at 11.5 m to the "
                              "junction at 2,5 at 11.25 m; give --allow-decrease if it truly does\n");
}

TEST(BatchNetwork, FallingWaterOnlyWhenAllowed)
{
    const TempDir dir;
    write_river(dir, make_bytes({"11111"}), make_bytes({"11111"}));
    dir.write("out/.keep", "");
    const std::vector<std::string> dip = {"--gauge", "0,2,9.5"};
    // The two ends are level at 10 m, so the dip shows only at the gauge between them. A check of
    // the end points alone would let this run through.
    const Outcome refused = run_talvane_batch(dir, network_run("0,0", "0,4", "10", "10", dip));
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.errors, "talvane-batch: the water falls going upstream, from --start 0,0 at 10 m to --gauge "
                              "0,2,9.5 at 9.5 m; give --allow-decrease if it truly does\n");
    // The refusal comes before any output has its name, and no temporary file stays: .keep is
    // still alone.
    EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});

    // The end is now at 9 m, so both stretches fall by 0.5 m over two pixels. That gives the 975
    // and 925 between the given 1000, 950 and 900.
    const Outcome allowed =
        run_talvane_batch(dir, network_run("0,0", "0,4", "10", "9", joined(dip, {"--allow-decrease"})));
    ASSERT_EQ(allowed.exit_status, 0) << allowed.errors;
    EXPECT_EQ(dir.read("out/r.raw"), result_raster({1000, 975, 950, 925, 900}));

    // Below a junction the steps reach: its altitude to the centimetre, not to the last binary digit.
    write_river(dir, confluence_mask, confluence_centerline);
    // The route gives the junction 10 + 0.7 * 4 / 8 = 10.35 m, above the 10.1 m at the tip of the
    // tributary. The gauge lies above the start's 10 m, so only a comparison with the junction
    // finds the fall. --overwrite is needed because the allowed run left its result in this
    // directory.
    const Outcome below_junction = run_talvane_batch(
        dir, network_run("4,0", "4,8", "10", "10.7", {"--gauge", "1,4,10.1", "--overwrite"}));
    EXPECT_EQ(below_junction.exit_status, 1);
    EXPECT_EQ(below_junction.errors, "talvane-batch: the water falls going upstream, from the junction at 4,4 at "
                                     "10.35 m to --gauge 1,4,10.1 at 10.1 m; give --allow-decrease if it truly "
                                     "does\n");
}

// A profile fed back as gauges: one on every pixel of a centerline of 200,001, the two ends among
// them given again. Every one is taken, the ends once; compared in pairs they took half a minute.
TEST(BatchNetwork, TakesAProfileFedBackAsGauges)
{
    // The last column is 200000, which is what the --end below names; the two have to be changed
    // together.
    const int columns = 200'001;
    const TempDir dir;
    Raster<unsigned char> centerline(2, columns);
    for (int j = 0; j < columns; ++j)
        centerline(0, j) = 1;
    write_river(dir, Raster<unsigned char>(2, columns, 1), centerline);
    std::string profile = "branch,line,column,distance,altitude_m,gauge\n";
    // The altitude is put together from whole numbers, a centimetre a pixel, so no rounding gets
    // in: column 12345 becomes 123.45. Column 0 gets 0.00 and column 200000 gets 2000.00, the
    // levels of --start and --end. The ends given twice therefore agree; with another level the
    // pixel would be refused as having two gauges.
    for (int j = 0; j < columns; ++j)
        profile += "0,0," + std::to_string(j) + "," + std::to_string(j) + "," + std::to_string(j / 100) + "." +
                   std::to_string(j % 100 / 10) + std::to_string(j % 10) + ",0\n";
    dir.write("out/fed.csv", profile);
    const Outcome run = run_talvane_batch(
        dir, network_run("0,0", "0,200000", "0", "2000", {"--gauges", "out/fed.csv", "--profile", "out/p.csv"}));
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const std::string written = dir.read("out/p.csv");
    // One row for each pixel and the header. An end point kept twice would add a row.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), columns + 1);
    // A row ends in ,1, when its pixel is a gauge and the name is empty. The search goes on one
    // character past each match, which is enough, since two matches cannot overlap.
    std::size_t gauges = 0;
    // Each a gauge without a station's name.
    for (std::size_t at = written.find(",1,\n"); at != std::string::npos; at = written.find(",1,\n", at + 1))
        ++gauges;
    EXPECT_EQ(gauges, static_cast<std::size_t>(columns));
}

TEST(BatchNetwork, AGapWiderThanTheRasterJoinsEveryPiece)
{
    // Seven pixels, none touching another: a gap wider than the raster joins the two ends straight,
    // and each other pixel to the route by a gap of its own.
    const TempDir dir;
    write_river(dir, make_bytes({"11111111", "11111111", "11111111", "11111111"}),
                make_bytes({"10010001", "00000100", "01000000", "00001001"}));
    dir.write("out/.keep", "");
    // 1e12 no longer fits in 32 bits, and 1e300 fits no integer type and overflows a double when
    // squared. Both must simply act as a gap without a limit.
    for (const char* gap : {"1e12", "1e300"}) {
        SCOPED_TRACE(gap);
        const Outcome run =
            run_talvane_batch(dir, network_run("0,0", "3,7", "10", "11", {"--max-gap", gap, "--report", "out/r.json", "--overwrite"}));
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        const nlohmann::json network = nlohmann::json::parse(dir.read("out/r.json"))["network"];
        // Only the two end points, 0,0 and 3,7: the route crosses the raster in one gap and passes
        // through none of the other five pixels.
        EXPECT_EQ(network["route"]["pixels"], 2);
        // Seven separate pixels need six gaps to be joined, one between the ends and one for each
        // of the other five.
        EXPECT_EQ(network["gaps_bridged"].size(), 6u);
        EXPECT_EQ(network["unreached_centerline_pixels"]["count"], 0);
    }
}

TEST(BatchNetwork, NamesWhatStopsTheWalk)
{
    // Each case has a centerline of its own, the full command line, and the message without the
    // program's name, which the loop puts in front.
    struct Refusal {
        const char* what;
        std::vector<const char*> centerline;
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<const char*> gap = {"11100111",
                                          "00000000"};
    // The advice in a message depends on the case. A gauge beside the centerline is offered the
    // --snap that would move it, 1.00 here, while the one at 4,7 is on the centerline but 4 pixels
    // from the joined part, and is told that it is cut off. In the last case the first --gauge
    // repeats the end's 11 m and passes; the second gives 10.5 m for the same pixel and is the one
    // named.
    const std::vector<Refusal> refusals{
        {"a gap wider than allowed",
         gap,
         network_run("0,0", "0,7", "10", "11", {"--max-gap", "2.5"}),
         "no route reaches the end --end 0,7 over gaps of at most 2.50 pixels: the reachable point nearest to it "
         "is 0,2, 5.00 pixels away, and a gap of 3.00 pixels parts it from the rest of the centerline; --max-gap "
         "3.00 bridges it"},
        {"a gauge beside the centerline",
         gap,
         network_run("0,0", "0,7", "10", "11", {"--max-gap", "3", "--gauge", "1,1,10.5"}),
         "the gauge --gauge 1,1,10.5 does not lie on a centerline pixel that the network reaches: the nearest one "
         "is 0,1, 1.00 pixel away; --snap 1.00 moves it there"},
        {"a gauge on a piece that no gap joins",
         {"11100111",
          "00000000",
          "00000000",
          "00000000",
          "00000011"},
         network_run("0,0", "0,7", "10", "11", {"--max-gap", "3", "--gauge", "4,7,10.5"}),
         "the gauge --gauge 4,7,10.5 does not lie on a centerline pixel that the network reaches (its pixel is cut "
         "off from the start over gaps of at most 3.00 pixels): the nearest one is 0,7, 4.00 pixels away"},
        {"a start off the centerline",
         gap,
         network_run("1,0", "0,7", "10", "11", {}),
         "the gauge --start 1,0 does not lie on a centerline pixel that the network reaches: the nearest one is "
         "0,0, 1.00 pixel away; --snap 1.00 moves it there"},
        {"two gauges on one pixel",
         gap,
         network_run("0,0", "0,2", "10", "11", {"--gauge", "0,2,11", "--gauge", "0,2,10.5"}),
         "the gauges --end 0,2 and --gauge 0,2,10.5 lie on the same pixel"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        const TempDir dir;
        // The mask is river everywhere and as large as the centerline, so only the centerline and
        // the options can stop the walk.
        write_river(dir, make_bytes(std::vector<const char*>(r.centerline.size(), "11111111")),
                    make_bytes(r.centerline));
        dir.write("out/.keep", "");
        const Outcome run = run_talvane_batch(dir, r.arguments);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.errors, "talvane-batch: " + r.message + "\n");
        // A refused run must leave neither an output nor a temporary file, whose hidden name would
        // show in this listing just as .keep does.
        EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});
    }
}

TEST(BatchNetwork, RefusesGaugeFilesItCannotUse)
{
    struct Refusal {
        const char* csv;  // nullptr: no file
        std::string message;
    };
    const std::vector<Refusal> refusals{
        {nullptr, "cannot open the gauges 'g.csv': No such file or directory"},
        {"", "'g.csv' is empty: it needs a header row naming line, column and altitude_m"},
        {"line,col,altitude_m\n0,2,10.5\n",
         "'g.csv' line 1: the header 'line,col,altitude_m' must name the columns line, column (or x, y) and "
         "altitude_m (or another that --gauge-field names), separated by commas (or semicolons)"},
        // As a spreadsheet saves CSV where the comma is the decimal point: a full stop might group thousands.
        {"line;column;altitude_m\n0;2;10,5\n0;3;1.025\n",
         "'g.csv' line 3, column 'altitude_m': '1.025' has a full stop, where the file's other numbers have a "
         "decimal comma: give every number one way"},
        {"x,y,altitude_m\n500000,0,10.5\n",
         "the gauge 'g.csv' line 2: 500000,0 cannot be placed on the mask 'images/rivers/m1.raw', a raw raster "
         "without georeferencing; give it by line and column"},
        {"line,column,altitude_m\n\n0,2\n", "'g.csv' line 3: '0,2' has 2 fields, the header 3"},
        {"line,column,altitude_m\n0,2,10,5\n", "'g.csv' line 2: '0,2,10,5' has 4 fields, the header 3"},
        {"Line,Column,Altitude_m\n0,2.5,10.5\n", "'g.csv' line 2, column 'Column': '2.5' is not a whole number"},
        {"name,line,column,altitude_m\nPont,0,2,\n",
         "'Pont' ('g.csv' line 2), column 'altitude_m': the field is empty; it needs a number"},
        {"line,column,altitude_m\n0,2,high\n", "'g.csv' line 2, column 'altitude_m': 'high' is not a number"},
        {"line,column,altitude_m\n0,2,-999.99\n",
         "'g.csv' line 2, column 'altitude_m': '-999.99' m is at or below -999.99 m, which the result keeps for no "
         "value"},
        {"line,column,altitude_m\n0,99,10.5\n", "the gauge 'g.csv' line 2: 0,99 lies outside the raster of 1 line and 5 columns"},
        {"name,line,column,altitude_m\n\"Pont, amont,0,2,10.5\n",
         "'g.csv' line 2: '\"Pont, amont,0,2,10.5' has a quoted field whose closing quote is missing or followed by "
         "more than a comma"},
        {"name,line,column,altitude_m\n\"Pont\" amont,0,2,10.5\n",
         "'g.csv' line 2: '\"Pont\" amont,0,2,10.5' has a quoted field whose closing quote is missing or followed by "
         "more than a comma"},
        // Saved as a spreadsheet saves "CSV UTF-8": a byte order mark, lines ended by CR LF.
        {"\xEF\xBB\xBFline,column,altitude_m\r\n0,99,10.5\r\n",
         "the gauge 'g.csv' line 2: 0,99 lies outside the raster of 1 line and 5 columns"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        // A fresh directory for each case, so that no g.csv of another case can stand in for the
        // missing file.
        const TempDir dir;
        write_river(dir, make_bytes({"11111"}), make_bytes({"11111"}));
        dir.write("out/.keep", "");
        // A null pointer leaves the file out, while an empty text creates a file of no bytes. The
        // two have different messages and must not be treated alike.
        if (r.csv != nullptr)
            dir.write("g.csv", r.csv);
        const Outcome run = run_talvane_batch(dir, network_run("0,0", "0,4", "10", "11", {"--gauges", "g.csv"}));
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.errors, "talvane-batch: " + r.message + "\n");
        EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});
    }
}

TEST(BatchNetwork, WarnsOfCenterlinePixelsCutOff)
{
    const TempDir dir;
    write_river(dir, make_bytes({"1111111", "1111111", "1111111", "1111111"}),
                make_bytes({"1111000", "0000000", "0000011", "0000010"}));
    dir.write("out/.keep", "");
    const Outcome run = run_talvane_batch(dir, network_run("0,0", "0,3", "10", "10.75", {"--report", "out/r.json"}));
    // Pixels left out are no failure: the run succeeds and writes its result. The warning comes
    // although network_run passes --quiet, which therefore must not silence it.
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.errors, "talvane-batch: warning: 3 centerline pixels in lines 2 to 3, columns 5 to 6 are cut off "
                          "from the route and take no part; --max-gap bridges gaps in the centerline\n");
    const nlohmann::json report = nlohmann::json::parse(dir.read("out/r.json"));
    // The box counts from 0 and includes its last line and column, the same numbers as in the
    // warning. It spans four pixels, of which three are centerline, so the count cannot be worked
    // out from it.
    EXPECT_EQ(report["network"]["unreached_centerline_pixels"],
              (nlohmann::json{{"count", 3},
                              {"bounding_box", {{"first_line", 2}, {"first_column", 5}, {"last_line", 3}, {"last_column", 6}}}}));
}

}  // namespace
}  // namespace talvane::test

#endif
