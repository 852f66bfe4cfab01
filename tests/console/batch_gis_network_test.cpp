// talvane-batch's network walk on GeoTIFFs: gauges given in the mask's map coordinates or
// as point layers, and centerlines drawn as line layers.
#ifdef TALVANE_BATCH_BINARY

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gis_files.h"
#include "grids.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

// Runs the program twice on one directory. The first run must place a gauge given in map
// coordinates on the tributary's upper end, which shows as a full profile. The second names a
// point beyond the raster's last column and must fail without touching what the first run wrote.
TEST(BatchGisNetwork, GaugesInMapCoordinatesLieOnTheirPixels)
{
    const TempDir dir;
    // 10 m pixels from (1000, 2000): pixel 1,4 holds the point (1045, 1985).
    const Geotransform grid = {1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
    write_gis_raster(dir.at("mask.tif"), gis_raster(make_bytes({"1111111", "1111111", "1111111"}), grid, "EPSG:32631"));
    write_gis_raster(dir.at("centerline.tif"),
                     gis_raster(make_bytes({"0001000", "0001000", "1111111"}), grid, "EPSG:32631"));
    dir.write("out/.keep", "");
    const std::vector<std::string> run = {"--mask", "mask.tif", "--centerline", "centerline.tif", "--walk", "network",
                                          "--start", "2,0", "--end", "2,6", "--start-altitude", "10",
                                          "--end-altitude", "10.6", "--gauges", "g.csv", "--output", "out/r.tif",
                                          "--profile", "out/p.csv", "--quiet"};
    // The y column stands before x, so the header has to decide which number is which. The x of
    // 1035 gives column (1035 - 1000) / 10 = 3.5, hence 3, and the y of 1995 gives line (2000 -
    // 1995) / 10 = 0.5, hence 0. Read in the other order the point would lie far off the raster.
    dir.write("g.csv", "y,x,altitude_m\n1995,1035,10.5\n");
    const Outcome placed = run_talvane_batch(dir, run);
    ASSERT_EQ(placed.exit_status, 0) << placed.errors;
    // Worked values for the rows below: the main line rises 0.6 m over 60 m, so the confluence at
    // 30 m has 10.30. Branch 1 starts one pixel above it, at 1,3, and goes on counting from the
    // start of the run, 40 m then 50 m. Its gauge sets 10.50 at 50 m, so 1,3, halfway there, gets
    // 10.40.
    const std::string profile = dir.read("out/p.csv");
    // Each pixel with its centre in map coordinates, valued in proportion to its distance.
    EXPECT_EQ(profile, "branch,line,column,x,y,distance,distance_m,altitude_m,gauge,gauge_name\n"
                       "0,2,0,1005,1975,0,0,10.00,1,\n"
                       "0,2,1,1015,1975,1,10,10.10,0,\n"
                       "0,2,2,1025,1975,2,20,10.20,0,\n"
                       "0,2,3,1035,1975,3,30,10.30,0,\n"
                       "0,2,4,1045,1975,4,40,10.40,0,\n"
                       "0,2,5,1055,1975,5,50,10.50,0,\n"
                       "0,2,6,1065,1975,6,60,10.60,1,\n"
                       "1,1,3,1035,1985,4,40,10.40,0,\n"
                       "1,0,3,1035,1995,5,50,10.50,1,\n");

    dir.write("g.csv", "x,y,altitude_m\n1075,1985,10.5\n");
    std::vector<std::string> again = run;
    // The outputs of the first run are still there. With leave to replace them, the run can fail
    // on its gauge, and the unchanged profile then shows that a failing run does not write over
    // earlier results.
    again.push_back("--overwrite");
    dir.write("out/.keep", "");
    const Outcome outside = run_talvane_batch(dir, again);
    EXPECT_EQ(outside.exit_status, 1);
    EXPECT_EQ(outside.errors, "talvane-batch: the gauge 'g.csv' line 2: 1075,1985 lies at line 1, column 7, outside "
                              "the raster of 3 lines and 7 columns\n");
    EXPECT_EQ(dir.read("out/p.csv"), profile) << "the first run's profile, untouched";
}

// A confluence on 10 m pixels of UTM zone 31 N from (500000, 2000): the main line along line 2, a
// tributary up column 3.
void write_confluence(const TempDir& dir)
{
    // A pixel's centre is x = 500000 + 10 * (column + 0.5) and y = 2000 - 10 * (line + 0.5): pixel
    // 2,5 is centred on 500055,1975. The coordinates in the tests that use this helper follow from
    // this, so a change of grid means working them out again.
    const Geotransform grid = {500000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
    write_gis_raster(dir.at("mask.tif"), gis_raster(make_bytes({"1111111", "1111111", "1111111"}), grid, "EPSG:32631"));
    write_gis_raster(dir.at("centerline.tif"),
                     gis_raster(make_bytes({"0001000", "0001000", "1111111"}), grid, "EPSG:32631"));
    // Makes the out directory that the runs write to. Tests of refused runs also compare the
    // directory's listing with this one entry to show that nothing else was left behind.
    dir.write("out/.keep", "");
}

// The options shared by several tests, which append their own at the end. There is no --quiet,
// because some of them read the summary on standard output, and --overwrite lets a test run it
// repeatedly in one directory. One test looks up the value g.csv in this list to replace it, so
// that name has to stay.
const std::vector<std::string> confluence_run = {"--mask", "mask.tif", "--centerline", "centerline.tif", "--start",
                                                 "2,0", "--end", "2,6", "--start-altitude", "10", "--end-altitude",
                                                 "10.6", "--gauges", "g.csv", "--output", "out/r.tif", "--profile",
                                                 "out/p.csv", "--report", "out/r.json", "--overwrite"};

// The tributary's upper end, the centre of pixel 0,3, in longitude and latitude.
const std::string upper_lon_lat = "3.0003145361793995,0.018049390817215245";

// A station on the bank and a start a pixel beside the line move onto the centerline within --snap,
// in metres on a 10 m grid; the report and the summary say where each went and how far.
TEST(BatchGisNetwork, PointsOffTheCenterlineSnapWithinADistanceInMapUnits)
{
    const TempDir dir;
    write_confluence(dir);
    // The station falls in pixel 1,5, directly above centerline pixel 2,5. Its x is that pixel's
    // centre and its y is 10 m north of it, so it needs a snap of at least 10.
    dir.write("g.csv", "station,x,y,altitude_m\nbank,500055,1985,10.5\n");
    // The start is given in map coordinates and falls in pixel 1,0, which is 10 m north of the
    // centerline's 2,0. Keep the value of --snap last in this list: the second run changes it
    // through run.back().
    std::vector<std::string> run = {"--mask", "mask.tif", "--centerline", "centerline.tif", "--start-xy",
                                    "500005,1985", "--end", "2,6", "--start-altitude", "10", "--end-altitude",
                                    "10.6", "--gauges", "g.csv", "--output", "out/r.tif", "--profile", "out/p.csv",
                                    "--report", "out/r.json", "--snap", "5"};
    // Only the refused run is quiet. The original list stays without --quiet, since the snapped
    // run is checked by its summary.
    std::vector<std::string> quiet = run;
    quiet.push_back("--quiet");
    // With a snap of 5 both the start and the bank station are too far away at 10 m. The expected
    // error names just the start and gives the snap value that would move it.
    const Outcome refused = run_talvane_batch(dir, quiet);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.errors, "talvane-batch: the gauge --start-xy 500005,1985 does not lie on a centerline pixel that "
                              "the network reaches: the nearest one is 2,0 (centre 500005,1975), 10.00 map units away; "
                              "--snap 10.00 moves it there\n");
    EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});

    // Exactly the distance that the refusal asked for, so this also holds the limit to be
    // inclusive: a point 10.00 away moves with --snap 10.
    run.back() = "10";
    const Outcome snapped = run_talvane_batch(dir, run);
    ASSERT_EQ(snapped.exit_status, 0) << snapped.errors;
    EXPECT_NE(snapped.output.find("lower end at line 2, column 0 (x 500005, y 1975); upper end at line 2, column 6 "
                                  "(x 500065, y 1975)\n"
                                  "--start-xy 500005,1985 moved 10.00 map units onto the centerline at line 2, column 0\n"
                                  "'bank' ('g.csv' line 2) moved 10.00 map units onto the centerline at line 2, "
                                  "column 5\n"),
              std::string::npos)
        << snapped.output;
    // In the report, "from" is the pixel the given point falls in and "to" the centerline pixel it
    // was moved to. The point itself is named in the same words as in the messages.
    const nlohmann::json report = nlohmann::json::parse(dir.read("out/r.json"));
    EXPECT_EQ(report["snapped"],
              (nlohmann::json{{{"point", "--start-xy 500005,1985"},
                               {"from", {{"line", 1}, {"column", 0}}},
                               {"to", {{"line", 2}, {"column", 0}}},
                               {"distance", 10.0}},
                              {{"point", "'bank' ('g.csv' line 2)"},
                               {"from", {{"line", 1}, {"column", 5}}},
                               {"to", {{"line", 2}, {"column", 5}}},
                               {"distance", 10.0}}}));
    // The start reported is the pixel after the move, with that pixel's centre as x and y, not the
    // coordinates given on the command line.
    EXPECT_EQ(report["start"], (nlohmann::json{{"line", 2}, {"column", 0}, {"x", 500005.0}, {"y", 1975.0}}));
    // The bank's 10.5 m equals what the line would have there anyway, 10 + 0.6 * 5 / 6. It is the
    // gauge mark of 1 and the station's name that show the moved gauge was used.
    EXPECT_NE(dir.read("out/p.csv").find("\n0,2,5,500055,1975,5,50,10.50,1,bank\n"), std::string::npos)
        << dir.read("out/p.csv");
}

// A pixel a message points to is given in map coordinates too where the point was given in them,
// in the system it was given in, to be found on a map; by line and column where it was given so.
TEST(BatchGisNetwork, MessagesPlaceTheirPixelsInTheCoordinatesThePointWasGivenIn)
{
    const TempDir dir;
    write_confluence(dir);
    write_gis_raster(dir.at("gap.tif"), gis_raster(make_bytes({"0000000", "0000000", "1110011"}),
                                                   Geotransform{500000.0, 10.0, 0.0, 2000.0, 0.0, -10.0},
                                                   "EPSG:32631"));
    // The point falls in pixel 1,5 but not on its centre: it lies about 9 m north of the centre of
    // 2,5. The expected message still says 10.00, the distance between the centres of the two
    // pixels.
    dir.write("lon_lat.csv", "station,x,y,crs,altitude_m\nbank,3.000495,0.01795,EPSG:4326,10.5\n");
    // The same pixel as in the file above, given by line and column. The message then leaves out
    // the centre's coordinates, although the raster has them.
    dir.write("pixels.csv", "station,line,column,altitude_m\nbank,1,5,10.5\n");
    const std::string off = " does not lie on a centerline pixel that the network reaches: the nearest one is ";
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--start", "2,0", "--end", "2,6", "--gauges", "lon_lat.csv"},
         "the gauge 'bank' ('lon_lat.csv' line 2)" + off +
             "2,5 (centre 500055,1975; 3.000494271,0.01786844454 in EPSG:4326), 10.00 map units away; --snap 10.00 "
             "moves it there"},
        {{"--start", "2,0", "--end", "2,6", "--gauges", "pixels.csv"},
         "the gauge 'bank' ('pixels.csv' line 2)" + off + "2,5, 10.00 map units away; --snap 10.00 moves it there"},
        {{"--centerline", "gap.tif", "--start", "2,0", "--end-xy", "500065,1975"},
         "no route reaches the end --end-xy 500065,1975 with no gap bridged: the reachable point nearest to it is "
         "2,2 (centre 500025,1975), 4.00 pixels away, and a gap of 3.00 pixels parts it from the rest of the "
         "centerline; --max-gap 3.00 bridges it"},
        {{"--walk", "chain", "--start-xy", "3.0000449,0.01795", "--xy-crs", "EPSG:4326", "--end", "2,6"},
         "--start-xy 3.0000449,0.01795 is not on the centerline: the nearest centerline pixel is 2,0 (centre "
         "500005,1975; 3.000044934,0.01786844454 in EPSG:4326), 10.00 map units away; --snap 10.00 moves it there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> arguments = {"--mask", "mask.tif", "--centerline", "centerline.tif",
                                              "--start-altitude", "10", "--end-altitude", "10.6", "--output",
                                              "out/r.tif", "--quiet"};
        // The shared list already holds a --centerline, whose value is at index 3. A case that
        // brings its own replaces that value, the ++k stepping over it, so that the option is not
        // given twice. The other options are appended as they come.
        for (std::size_t k = 0; k < c.arguments.size(); ++k)
            if (c.arguments[k] == "--centerline")
                arguments[3] = c.arguments[++k];
            else
                arguments.push_back(c.arguments[k]);
        const Outcome o = run_talvane_batch(dir, arguments);
        EXPECT_EQ(o.exit_status, 1);
        // The whole of standard error is compared, so a case also fails if a warning or a usage
        // hint is printed beside its message.
        EXPECT_EQ(o.errors, "talvane-batch: " + c.error + "\n");
    }
}

// The confluence's profile from 10 m to 10.6 m, the main line's alone, and with the tributary
// valued from a gauge of 10.5 m at its upper end.
const std::string main_line_profile = "branch,line,column,x,y,distance,distance_m,altitude_m,gauge,gauge_name\n"
                                      "0,2,0,500005,1975,0,0,10.00,1,\n"
                                      "0,2,1,500015,1975,1,10,10.10,0,\n"
                                      "0,2,2,500025,1975,2,20,10.20,0,\n"
                                      "0,2,3,500035,1975,3,30,10.30,0,\n"
                                      "0,2,4,500045,1975,4,40,10.40,0,\n"
                                      "0,2,5,500055,1975,5,50,10.50,0,\n"
                                      "0,2,6,500065,1975,6,60,10.60,1,\n";
// The main line's rows are the same with the tributary valued as without it: its gauge sets levels
// above the confluence and leaves the branch between start and end as it was.
const std::string confluence_profile = main_line_profile + "1,1,3,500035,1985,4,40,10.40,0,\n"
                                                           "1,0,3,500035,1995,5,50,10.50,1,\n";

// The six cases describe one and the same gauge, at the tributary's upper end, by different ways
// of naming its coordinate system. The checks after the run are therefore the same for each of
// them: position, level and station name must not depend on how the system was given.
TEST(BatchGisNetwork, AGaugesFileNamesItsSystemAndItsStations)
{
    // One way to write the gauges file: a name for the failure trace, the file's text, and the
    // options it needs beyond the shared ones.
    struct Case {
        const char* name;
        std::string csv;
        std::vector<std::string> options;
    };
    // The order of precedence shows in these cases: a system in the row itself wins over
    // --gauges-crs, a blank one falls back to --gauges-crs, and with neither the coordinates are
    // in the mask's system. In the row with EPSG:32631, reading 500035,1995 as degrees under the
    // option's EPSG:4326 could not give pixel 0,3.
    const Case cases[] = {
        {"a crs column", "name,x,y,crs,altitude_m\nPont Neuf," + upper_lon_lat + ",EPSG:4326,10.5\n", {}},
        {"a crs column of EPSG codes alone", "name,x,y,crs,altitude_m\nPont Neuf," + upper_lon_lat + ",4326,10.5\n", {}},
        {"--gauges-crs", "station,x,y,altitude_m\nPont Neuf," + upper_lon_lat + ",10.5\n", {"--gauges-crs", "EPSG:4326"}},
        {"a blank crs, --gauges-crs's", "name,x,y,crs,altitude_m\nPont Neuf," + upper_lon_lat + ", ,10.5\n",
         {"--gauges-crs", "EPSG:4326"}},
        {"a row's own system before --gauges-crs", "name,x,y,crs,altitude_m\nPont Neuf,500035,1995,EPSG:32631,10.5\n",
         {"--gauges-crs", "EPSG:4326"}},
        {"the mask's system", "x,y,altitude_m,name\n500035,1995,10.5,Pont Neuf\n", {}},
    };
    const TempDir dir;
    write_confluence(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("g.csv", c.csv);
        std::vector<std::string> run = confluence_run;
        run.insert(run.end(), c.options.begin(), c.options.end());
        const Outcome o = run_talvane_batch(dir, run);
        ASSERT_EQ(o.exit_status, 0) << o.errors;
        const std::string profile = dir.read("out/p.csv");
        // The tributary's upper end is the last row of the profile, and the station's name is the
        // last field of that row, so the end of the file is enough to check both.
        EXPECT_TRUE(profile.ends_with("\n1,0,3,500035,1995,5,50,10.50,1,Pont Neuf\n")) << profile;
        // Index 2, although the file has a single row: two entries come before it that are not
        // from the file. The profile marks the start and the end as gauges as well.
        const nlohmann::json gauge = nlohmann::json::parse(dir.read("out/r.json"))["network"]["gauges"][2];
        EXPECT_EQ(gauge["gauge"], "'g.csv' line 2");
        EXPECT_EQ(gauge["name"], "Pont Neuf");
        EXPECT_EQ(gauge["line"], 0);
        EXPECT_EQ(gauge["column"], 3);
        EXPECT_NE(o.output.find("\ngauge 'Pont Neuf' ('g.csv' line 2) at line 0, column 3: 10.50 m\n"), std::string::npos)
            << o.output;
        EXPECT_NE(o.output.find("\nwrote out/r.tif (Float32 metres) in "), std::string::npos) << o.output;
    }
}

// Each case spoils the gauges or their options in one way and looks for the part of the message
// that tells where the trouble is. A gauge with a name must be called by it, together with its
// file and line, so that the user can find the row.
TEST(BatchGisNetwork, EveryMessageAboutAGaugeNamesItsStation)
{
    // One faulty input and how the run must end. An empty csv has a meaning of its own here: the
    // case takes its gauges from the point layer and not from a CSV.
    struct Case {
        const char* name;
        std::string csv;
        std::vector<std::string> options;
        // In these cases 1 goes with a fault in the contents of the gauges file and 2 with a
        // --gauges-crs that does not suit the kind of gauges given.
        int status;
        std::string fragment;  // of standard error
    };
    // Some fragments stop early because what follows is not under test. In the falling water case
    // the upper gauge has 9 m while the run starts at 10 m, so the level would drop on the way up
    // from the start, which is refused without --allow-decrease. That fragment begins in
    // mid-sentence, after the point the water would fall from.
    const Case cases[] = {
        {"off the raster", "name,x,y,crs,altitude_m\nPont Neuf,3.1,0.02,EPSG:4326,10.5\n", {}, 1,
         "talvane-batch: the gauge 'Pont Neuf' ('g.csv' line 2): 3.1,0.02 in EPSG:4326 lies at line "},
        {"a system GDAL does not know", "name,x,y,crs,altitude_m\nPont Neuf,3,0,EPSG:999999,10.5\n", {}, 1,
         "talvane-batch: the gauge 'Pont Neuf' ('g.csv' line 2): the coordinate system 'EPSG:999999' is not understood"},
        {"falling water", "name,x,y,crs,altitude_m\nPont Neuf," + upper_lon_lat + ",EPSG:4326,9\n", {}, 1,
         " to 'Pont Neuf' ('g.csv' line 2) at 9 m; give --allow-decrease if it truly does"},
        {"a row it cannot read", "name,x,y,altitude_m\nPont Neuf,east,1995,10.5\n", {}, 1,
         "talvane-batch: 'Pont Neuf' ('g.csv' line 2), column 'x': 'east' is not a number\n"},
        {"a system for a row by line and column", "name,line,column,crs,altitude_m\nPont Neuf,0,3,EPSG:4326,10.5\n",
         {}, 1,
         "talvane-batch: 'Pont Neuf' ('g.csv' line 2): its crs 'EPSG:4326' is the system of x and y, and the file "
         "gives its gauges by line and column\n"},
        {"--gauges-crs for gauges by line and column", "line,column,altitude_m\n0,3,10.5\n",
         {"--gauges-crs", "EPSG:4326"}, 2,
         "talvane-batch: --gauges-crs: 'g.csv' gives its gauges by line and column, which have no coordinate system\n"},
        {"--gauges-crs for point layers", "", {"--gauges-crs", "EPSG:4326"}, 2,
         "talvane-batch: --gauges-crs: 'EPSG:4326' is the system of a CSV's x and y; the point layers of "
         "'stations.geojson' carry their own\n"},
    };
    const TempDir dir;
    write_confluence(dir);
    // A point layer with its altitude in the field altitude_m. It is used by the case with an
    // empty csv, where the complaint must be about the option and not about the file.
    dir.write("stations.geojson", R"({"type": "FeatureCollection", "features": [{"type": "Feature",
        "properties": {"altitude_m": 10.5}, "geometry": {"type": "Point", "coordinates": [3.0003, 0.018]}}]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("g.csv", c.csv);
        std::vector<std::string> run = confluence_run;
        // Puts the layer in place of the CSV in this case's own copy of the options; the shared
        // list is left as it is.
        if (c.csv.empty())
            *(std::find(run.begin(), run.end(), "g.csv")) = "stations.geojson";
        run.insert(run.end(), c.options.begin(), c.options.end());
        const Outcome o = run_talvane_batch(dir, run);
        EXPECT_EQ(o.exit_status, c.status);
        EXPECT_NE(o.errors.find(c.fragment), std::string::npos) << o.errors;
        // The cases share one directory, so this check also covers those before it: a file left by
        // one refused run would fail the later cases too.
        EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});
    }
}

// The chainage of a GIS raster is in map units: metres in Float32 (NaN where there is none), their
// centimetres in Int32, where the raw one holds hundredths of a pixel size.
TEST(BatchGisNetwork, AChainageInMapUnits)
{
    const TempDir dir;
    write_confluence(dir);
    dir.write("g.csv", "line,column,altitude_m\n0,3,10.5\n");
    // Runs the confluence with its chainage written to the given path. The other outputs are
    // written over on each call, and just the chainage files, which have different names, are
    // compared afterwards.
    const auto chainage = [&](const std::string& path, const std::vector<std::string>& options) {
        std::vector<std::string> run = confluence_run;
        run.insert(run.end(), {"--chainage", path});
        run.insert(run.end(), options.begin(), options.end());
        const Outcome o = run_talvane_batch(dir, run);
        EXPECT_EQ(o.exit_status, 0) << o.errors;
    };
    // The same distances in three forms. A distance of 30 m, 3 pixels of 10 m, is 300 in the raw
    // file, 30.0 in the Float32 raster and 3000 in the Int32 one.
    chainage("out/c.raw", {});
    chainage("out/c.tif", {});
    chainage("out/c32.tif", {"--ot", "Int32"});
    const std::string raw = dir.read("out/c.raw");
    const ReadBack metres = read_gis_raster(dir.at("out/c.tif"));
    const ReadBack centimetres = read_gis_raster(dir.at("out/c32.tif"));
    // The raw file is bare 32-bit integers with no header, so its size is exactly four bytes for
    // each pixel of the raster. The loop below relies on this to find value k at byte 4 * k.
    ASSERT_EQ(raw.size(), 4 * metres.values.size());
    ASSERT_EQ(centimetres.values.size(), metres.values.size());
    int valued = 0;
    for (std::size_t k = 0; k < metres.values.size(); ++k) {
        SCOPED_TRACE(k);
        std::int32_t hundredths = 0;
        // Copies the four bytes out, since a pointer into a string's characters may not be read as
        // an integer. The value is taken in the byte order of the machine that runs the test.
        std::memcpy(&hundredths, raw.data() + 4 * k, 4);
        // No distance is marked by -99999 in both integer forms and by NaN in the Float32 one. The
        // three must agree on which pixels have none, and such pixels are left out of the count.
        if (hundredths == -99999) {
            EXPECT_TRUE(std::isnan(metres.values[k]));
            EXPECT_EQ(centimetres.values[k], -99999.0);
            continue;
        }
        ++valued;
        // Each of the three rounded on its own: to a hundredth of a pixel, to a float, to a centimetre.
        EXPECT_NEAR(metres.values[k], hundredths / 100.0 * 10.0, 0.05 + 1e-4);
        // Rounding to a whole centimetre is off by half of one at most, hence 0.5. In the check
        // above, rounding to a hundredth of a pixel is off by 0.005 pixel, which is 0.05 m on this
        // grid. The small additions leave room for the Float32 rounding.
        EXPECT_NEAR(centimetres.values[k], metres.values[k] * 100.0, 0.5 + 1e-3);
    }
    // The 3 by 7 pixels of the mask all have a distance, not just the 9 on the centerline. The
    // count also keeps the loop from passing on rasters that hold nothing but the no-data value.
    EXPECT_EQ(valued, 21);
    EXPECT_EQ(metres.type, "Float32");
    EXPECT_EQ(metres.unit, "m");
    // The raster may state no scale at all or a scale of 1: either way the stored numbers are
    // already metres.
    EXPECT_FALSE(metres.scale.has_value() && *metres.scale != 1.0);
    EXPECT_EQ(centimetres.type, "Int32");
    EXPECT_EQ(centimetres.unit, "cm");
    EXPECT_EQ(centimetres.scale, 0.01);
    for (const ReadBack* r : {&metres, &centimetres})
        EXPECT_EQ(r->description, "distance along the channel from the start");
}

// Distances cross pixels in every direction: on pixels that are not square, a pixel size in map
// units is the side of a square of their area, and the run says so.
TEST(BatchGisNetwork, PixelsThatAreNotSquareAreSaidToBeSo)
{
    const TempDir dir;
    // Pixels 10 m wide and 5 m high have an area of 50 square metres, and the square of that area
    // has a side of 7.0710678 m. This is the pixel size expected in both the warning and the
    // profile.
    const Geotransform grid = {500000.0, 10.0, 0.0, 2000.0, 0.0, -5.0};
    write_gis_raster(dir.at("mask.tif"), gis_raster(make_bytes({"1111", "1111"}), grid, "EPSG:32631"));
    write_gis_raster(dir.at("centerline.tif"), gis_raster(make_bytes({"0000", "1111"}), grid, "EPSG:32631"));
    dir.write("out/.keep", "");
    const Outcome o = run_talvane_batch(
        dir, {"--mask", "mask.tif", "--centerline", "centerline.tif", "--start", "1,0", "--end", "1,3",
              "--start-altitude", "10", "--end-altitude", "10.3", "--output", "out/r.tif", "--profile", "out/p.csv",
              "--quiet"});
    ASSERT_EQ(o.exit_status, 0) << o.errors;
    // The warning goes to standard error even with --quiet, and the run still succeeds.
    EXPECT_EQ(o.errors, "talvane-batch: warning: the pixels of 'mask.tif' are not square: distances along the channel "
                        "in map units take 7.071067812, the side of a square pixel of the same area, for a pixel "
                        "size\n");
    // Pixel 1,1 is one step east of the start. Its distance_m is 7.07 and not the 10 m between the
    // two centres, since one size serves for steps in any direction. Its y is 2000 - 5 * 1.5 =
    // 1992.5.
    EXPECT_NE(dir.read("out/p.csv").find("\n0,1,1,500015,1992.5,1,7.0710678118654755,10.10,0,\n"), std::string::npos)
        << dir.read("out/p.csv");
}

// A line across a bridge deck the mask leaves out is told, where and how long; a line a pixel or
// two off the river, or running on past its end, is not.
TEST(BatchGisNetwork, ALineThatCrossesLandAndComesBackIsTold)
{
    const TempDir dir;
    const Geotransform grid = {500000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
    write_vector_layers(dir.at("line.gpkg"), {{"river", "LineString", {{{500005, 1985}, {500115, 1985}}}}},
                        "EPSG:32631");
    // Each mask repeats one line of 12 pixels three times, 0 being land. The first has land in
    // columns 4 to 7 with water on both sides, and is told. The second has just two pixels of
    // land, in columns 5 and 6, and the third has land from column 8 to the end with no water
    // after it: neither gives a warning.
    const struct {
        const char* mask_line;
        std::string warnings;
    } cases[] = {
        {"111100001111",
         "talvane-batch: warning: the lines of 'line.gpkg' cross 4 pixels that the mask 'mask.tif' shows as land, from "
         "1,4 (centre 500045,1985) to 1,7 (centre 500075,1985), 30.00 map units apart (a bridge deck or a dam masked "
         "out?): the walk carries the levels along the line across them, and the result gives those centerline "
         "pixels their levels\n"},
        {"111110011111", ""},
        {"111111110000", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask_line);
        write_gis_raster(dir.at("mask.tif"),
                         gis_raster(make_bytes({c.mask_line, c.mask_line, c.mask_line}), grid, "EPSG:32631"));
        const Outcome o = run_talvane_batch(
            dir, {"--mask", "mask.tif", "--centerline", "line.gpkg", "--start", "1,0", "--end", "1,11",
                  "--start-altitude", "10", "--end-altitude", "11.1", "--output", "r.tif", "--overwrite", "--quiet"});
        ASSERT_EQ(o.exit_status, 0) << o.errors;
        // An empty string in the table means that standard error must be empty, so the two
        // harmless cases also fail on a warning of another kind.
        EXPECT_EQ(o.errors, c.warnings);
        // The line's pixels over the deck hold the walk's levels, as the warning says.
        const std::vector<double> values = read_gis_raster(dir.at("r.tif")).values;
        EXPECT_FLOAT_EQ(static_cast<float>(values[12 + 5]), 10.5f);
    }
}

// Draws one confluence in five vector sources and expects the same profile from each, then gives
// its gauge as a point layer with the altitude in different fields, and last asks for a walk that
// line layers do not allow. The later parts reuse the utm.geojson source and the profile made from
// it, so the loop over the sources has to come first.
TEST(BatchGisNetwork, BurnsLineLayersOntoTheMasksGridInItsCoordinateSystem)
{
    const TempDir dir;
    // A main line along the last line of pixels and a tributary down column 3, in the mask's UTM
    // zone, then the same lines in longitude and latitude.
    const Geotransform grid = {500000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
    write_gis_raster(dir.at("mask.tif"), gis_raster(make_bytes({"1111111", "1111111", "1111111"}), grid, "EPSG:32631"));
    // The tributary's last point, 500035,1975, is the centre of pixel 2,3 on the main line. The
    // two features meet on that pixel once they are burned, which joins the branch to the network.
    dir.write("utm.geojson",
              R"({"type": "FeatureCollection",
                  "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}},
                  "features": [
                   {"type": "Feature", "properties": {},
                    "geometry": {"type": "LineString", "coordinates": [[500005, 1975], [500065, 1975]]}},
                   {"type": "Feature", "properties": {},
                    "geometry": {"type": "LineString", "coordinates": [[500035, 1995], [500035, 1975]]}}]})");
    // There is no crs member here, and GeoJSON coordinates are then longitude and latitude. The
    // program has to transform them to the mask's system before they can fall on its pixels.
    dir.write("lonlat.geojson",
              R"({"type": "FeatureCollection", "features": [
                   {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates":
                    [[3.000044933739863, 0.01786844454374239], [3.000584138618311, 0.017868444542813038]]}},
                   {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates":
                    [[3.0003145361793995, 0.018049390817215245], [3.000314536179091, 0.01786844454347686]]}}]})");
    // The same lines in layers of their own, each burned with its value, and in a layer of any geometry.
    using Line = std::vector<std::array<double, 2>>;
    const Line main_line = {{500005, 1975}, {500065, 1975}}, tributary = {{500035, 1995}, {500035, 1975}};
    write_vector_layers(dir.at("layers.gpkg"),
                        {{"main", "LineString", {main_line}}, {"tributary", "LineString", {tributary}}}, "EPSG:32631");
    // Both lines are in one layer that does not declare its geometry type, so the program cannot
    // tell from the layer alone that it holds lines.
    write_vector_layers(dir.at("any.gpkg"), {{"any", "Unknown", {main_line, tributary}}}, "EPSG:32631");
    // Curves, which the rasterizer alone would not burn at all: the main line a compound curve of one
    // segment, the tributary an arc through three points in a row.
    write_vector_layers(dir.at("curves.gpkg"),
                        {{"main", "Unknown", {}, {"COMPOUNDCURVE ((500005 1975, 500065 1975))"}},
                         {"tributary", "Unknown", {}, {"CIRCULARSTRING (500035 1995, 500035 1985, 500035 1975)"}}},
                        "EPSG:32631");
    dir.write("out/.keep", "");
    for (const char* lines : {"utm.geojson", "lonlat.geojson", "layers.gpkg", "any.gpkg", "curves.gpkg"}) {
        SCOPED_TRACE(lines);
        // The files are named after their source, so the runs do not collide and need no
        // --overwrite. The profile of utm.geojson is read again further down.
        const std::string profile = std::string("out/") + lines + ".csv";
        // The gauge is given by line and column and has no name, which is why the profiles must
        // equal the one with an empty last field.
        const Outcome run = run_talvane_batch(
            dir, {"--mask", "mask.tif", "--centerline", lines, "--walk", "network", "--start", "2,0", "--end", "2,6",
                  "--start-altitude", "10", "--end-altitude", "10.6", "--gauge", "0,3,10.5", "--output",
                  std::string("out/") + lines + ".tif", "--profile", profile, "--quiet"});
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(dir.read(profile), confluence_profile);
    }

    // The tributary's gauge as a point in longitude and latitude, its altitude in a field of its own.
    dir.write("stations.geojson",
              R"({"type": "FeatureCollection", "features": [
                   {"type": "Feature", "properties": {"name": "upper", "wl": 10.5, "wl_text": " +10.5", "wl_comma": "10,5"}, "geometry": {"type": "Point",
                    "coordinates": [3.0003145361793995, 0.018049390817215245]}}]})");
    const std::vector<std::string> points = {"--mask", "mask.tif", "--centerline", "utm.geojson", "--walk", "network",
                                             "--start", "2,0", "--end", "2,6", "--start-altitude", "10",
                                             "--end-altitude", "10.6", "--gauges", "stations.geojson", "--output",
                                             "out/points.tif", "--profile", "out/points.csv", "--quiet"};
    std::vector<std::string> named = points;
    named.insert(named.end(), {"--gauge-field", "wl"});
    const Outcome from_points = run_talvane_batch(dir, named);
    ASSERT_EQ(from_points.exit_status, 0) << from_points.errors;
    // The same profile, the gauge known by its feature's name.
    std::string by_name = dir.read("out/utm.geojson.csv");
    // The last row is the gauge's own and ends in an empty gauge_name followed by a line break.
    // Inserting before that final character fills in the name: "10.50,1," becomes "10.50,1,upper".
    by_name.insert(by_name.size() - 1, "upper");
    EXPECT_EQ(dir.read("out/points.csv"), by_name);
    // A text field serves when all of it is a number; otherwise it is refused, not read as far as it goes.
    struct TextField {
        const char* field;
        std::string errors;
    };
    // The text " +10.5" counts as a number in spite of its leading space and plus sign. The text
    // "10,5" must not pass as 10, which would put the gauge half a metre too low without a word.
    for (const TextField& t : {TextField{"wl_text", ""},
                               TextField{"wl_comma", "talvane-batch: the gauges 'stations.geojson' feature 0: its "
                                                     "wl_comma '10,5' is not a number\n"},
                               TextField{"name", "talvane-batch: the gauges 'stations.geojson' feature 0: its name "
                                                 "'upper' is not a number\n"}}) {
        SCOPED_TRACE(t.field);
        std::vector<std::string> text_field = points;
        text_field.insert(text_field.end(), {"--gauge-field", t.field, "--overwrite"});
        const Outcome run = run_talvane_batch(dir, text_field);
        EXPECT_EQ(run.exit_status, t.errors.empty() ? 0 : 1);
        EXPECT_EQ(run.errors, t.errors);
        if (t.errors.empty()) {
            EXPECT_EQ(dir.read("out/points.csv"), by_name);
        }
    }
    std::vector<std::string> unnamed_field = points;
    unnamed_field.push_back("--overwrite");
    // Without --gauge-field the altitude is looked for in altitude_m, which this layer lacks. The
    // message names the layer, called after its file, and the option that helps.
    const Outcome unnamed = run_talvane_batch(dir, unnamed_field);
    EXPECT_EQ(unnamed.exit_status, 1);
    EXPECT_EQ(unnamed.errors, "talvane-batch: the gauges 'stations.geojson': the layer 'stations' has no field "
                              "'altitude_m'; name the altitude field with --gauge-field\n");

    const Outcome chain = run_talvane_batch(
        dir, {"--mask", "mask.tif", "--centerline", "utm.geojson", "--walk", "chain", "--start", "2,0",
              "--start-altitude", "10", "--end-altitude", "10.6", "--output", "out/chain.tif", "--quiet"});
    // Status 2 and the hint to --help mark this as a wrong choice of options, unlike the unusable
    // gauges above, which end in 1.
    EXPECT_EQ(chain.exit_status, 2);
    EXPECT_EQ(chain.errors, "talvane-batch: --centerline 'utm.geojson' holds line layers: walk them with --walk "
                            "network\nTry 'talvane-batch --help'.\n");
}

// Two halves of one line in two layers are one line: the second layer is burned as the first (its
// value was once read from past the first's).
TEST(BatchGisNetwork, TwoHalvesOfALineInTwoLayersAreOneLine)
{
    const TempDir dir;
    write_confluence(dir);
    // The halves share the point 500035,1975, so both burn pixel 2,3 and leave no gap between
    // them. The end at 2,6 can be reached only through the second layer.
    write_vector_layers(dir.at("halves.gpkg"),
                        {{"lower", "LineString", {{{500005, 1975}, {500035, 1975}}}},
                         {"upper", "LineString", {{{500035, 1975}, {500065, 1975}}}}},
                        "EPSG:32631");
    const Outcome run = run_talvane_batch(
        dir, {"--mask", "mask.tif", "--centerline", "halves.gpkg", "--start", "2,0", "--end", "2,6",
              "--start-altitude", "10", "--end-altitude", "10.6", "--output", "out/r.tif", "--profile", "out/p.csv",
              "--quiet"});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // The profile has a single branch 0 from 2,0 to 2,6: the pixel where the layers meet is
    // neither repeated nor taken for a confluence.
    EXPECT_EQ(dir.read("out/p.csv"), main_line_profile);
}

}  // namespace
}  // namespace talvane::test

#endif
