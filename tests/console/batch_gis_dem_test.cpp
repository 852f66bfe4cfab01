// talvane-batch from what users have: a water mask, a DEM and the two ends, on the generated
// valley whose water is known, written as GeoTIFFs; the DEM on another grid and in another
// coordinate system; gauges held and contradicted; the refusals.
#ifdef TALVANE_BATCH_BINARY

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gis_files.h"
#include "process.h"
#include "river_generator.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

// Raster size shared by the generated valley and the loops below, which index flat value arrays as
// i * columns + j; at 2 m pixels it covers 180 m by 600 m.
constexpr int lines = 90, columns = 300;
constexpr Geotransform valley_grid = {500000.0, 2.0, 0.0, 5000000.0, 0.0, -2.0};  // 2 m pixels

GisRaster bytes_on_grid(const Raster<unsigned char>& r)
{
    return gis_raster(r, valley_grid, "EPSG:32631");
}

GisRaster dem_on_grid(const Raster<float>& dem)
{
    // The bands start as one empty band, which the loop fills in the order of the cells; -9999 is
    // declared as nodata here, so the holes written below are marked as such in the file.
    GisRaster g{dem.lines(), dem.columns(), "Float32", {{}}, -9999.0, valley_grid, "EPSG:32631"};
    for (const float v : dem.cells())
        g.bands[0].push_back(std::isnan(v) ? -9999.0 : v);
    return g;
}

// What the tests need after the files are written: the truth to compare with, and the arguments
// that name the route's ends.
struct ValleyFiles {
    SyntheticValley valley = make_valley(lines, columns, 7);
    // Four elements, option and value in turn: ends[1] is the start's LINE,COLUMN and ends[3] the
    // end's. Tests that replace one end or swap the two rely on these positions.
    std::vector<std::string> ends;  // --start and --end on the middle line's ends
};

// Writes mask.tif and dem.tif under the names the tests pass on the command line, and returns the
// valley they came from so that results can be checked against its known water.
ValleyFiles write_valley(const TempDir& dir)
{
    ValleyFiles f;
    write_gis_raster(dir.at("mask.tif"), bytes_on_grid(f.valley.mask));
    write_gis_raster(dir.at("dem.tif"), dem_on_grid(f.valley.dem));
    // middle_line is indexed by column and holds a line, so its first entry belongs to column 0
    // and its last to column 299.
    f.ends = {"--start", std::to_string(f.valley.middle_line.front()) + ",0", "--end",
              std::to_string(f.valley.middle_line.back()) + "," + std::to_string(columns - 1)};
    // Puts a file in out/, so the folder is there before the batch writes to it. Tests that list
    // the folder afterwards have to allow for .keep.
    dir.write("out/.keep", "");
    return f;
}

// The profile's rows by column name.
std::vector<std::map<std::string, std::string>> profile_rows(const std::string& csv)
{
    // Splits at plain commas with no quoting, and takes the names from the header line, so tests
    // look fields up by name and do not depend on the column order. Rows are expected to have as
    // many fields as the header has names.
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> names;
    for (std::istringstream header(line); std::getline(header, line, ',');)
        names.push_back(line);
    std::vector<std::map<std::string, std::string>> rows;
    while (std::getline(in, line)) {
        std::map<std::string, std::string> row;
        std::istringstream fields(line);
        std::string field;
        for (const std::string& name : names) {
            std::getline(fields, field, ',');
            row[name] = field;
        }
        rows.push_back(row);
    }
    return rows;
}

// The worst error of the route's levels against the valley's water, and of the REM off the river
// within 20 pixels of it (REM: metres on the mask's grid).
struct Errors {
    // Largest absolute difference in metres, not a mean: one bad row of the profile is enough to
    // fail a test.
    double level = 0.0;
    // Root mean square in metres over the compared pixels that have a height; those without one
    // count in rem_missing instead.
    double rem_rms = 0.0;
    double rem_missing = 0.0;  // the share of those pixels without a height
};

// Reads out/profile.csv and out/rem.tif, so the run being checked must have been asked for both,
// under these names. The levels are compared for branch 0 alone.
Errors errors_against_truth(const SyntheticValley& v, const TempDir& dir)
{
    Errors e;
    // The true water level depends on the column only, so a row's column is enough to find it; its
    // line is not needed. Rows under the bridge are not left out.
    for (const auto& row : profile_rows(dir.read("out/profile.csv")))
        if (row.at("branch") == "0")
            e.level = std::max(e.level, std::abs(std::stod(row.at("level_m")) -
                                                 v.water_m[static_cast<std::size_t>(std::stoi(row.at("column")))]));
    const ReadBack rem = read_gis_raster(dir.at("out/rem.tif"));
    double squares = 0.0;
    int counted = 0, missing = 0;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            const double value = rem.values[static_cast<std::size_t>(i * columns + j)];
            bool near = false;
            for (int a = std::max(0, i - 20); a <= std::min(lines - 1, i + 20) && !near; ++a)
                near = v.mask(a, j) != 0;
            // Holes in the valley's own DEM are skipped before the result is looked at, so they do
            // not count as missing heights.
            if (v.mask(i, j) != 0 || !near || std::isnan(v.dem(i, j)))
                continue;
            // A NaN must be kept out of the sum, as a single one would turn the whole RMS into
            // NaN.
            if (std::isnan(value)) {
                ++missing;
                continue;
            }
            // The height above the river that the pixel should have: its ground less the water
            // level of its own column.
            const double truth = v.dem(i, j) - v.water_m[static_cast<std::size_t>(j)];
            squares += (value - truth) * (value - truth);
            ++counted;
        }
    // With no pixel counted this is 0 / 0, a NaN, and the EXPECT_LT on it fails; a comparison that
    // covered nothing cannot pass.
    e.rem_rms = std::sqrt(squares / counted);
    // The cast comes before the division, since two ints would give 0 for any share below one.
    e.rem_missing = static_cast<double>(missing) / (missing + counted);
    return e;
}

// One run that asks for the outputs together, each then read back and compared with the valley:
// levels, REM, report, depth, quicklook and centerline.
TEST(BatchGisDem, FromAMaskADemAndTheTwoEndsAlone)
{
    const TempDir dir;
    const ValleyFiles f = write_valley(dir);
    std::vector<std::string> arguments = {"--mask", "mask.tif", "--dem", "dem.tif", "--output", "out/water.tif",
                                          "--rem", "out/rem.tif", "--depth", "out/depth.tif", "--centerline-out",
                                          "out/centerline.tif", "--profile", "out/profile.csv", "--report",
                                          "out/report.json", "--rem-quicklook", "out/rem.png"};
    // The ends go last, after the options; the following tests build their command lines the same
    // way.
    arguments.insert(arguments.end(), f.ends.begin(), f.ends.end());
    const Outcome run = run_talvane_batch(dir, arguments);
    // Asserted rather than expected, because the checks below read files that a failed run may not
    // have written.
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_NE(run.output.find("centerline drawn from the mask"), std::string::npos) << run.output;

    const SyntheticValley& v = f.valley;
    const Errors e = errors_against_truth(v, dir);
    // Under the bridge deck too; the deck's samples are reported as a stretch lowered.
    EXPECT_LT(e.level, 0.06);
    EXPECT_LT(e.rem_rms, 0.12);
    // Exactly zero here, where DEM and mask share one grid; the resampled DEMs further down are
    // allowed a small share.
    EXPECT_EQ(e.rem_missing, 0.0);
    const auto report = nlohmann::json::parse(dir.read("out/report.json"));
    const auto& dem = report["dem"];
    // The size is asserted first because the lines below index element 0.
    ASSERT_EQ(dem["lowered_stretches"].size(), 1u) << dem.dump();
    const int deck_from = dem["lowered_stretches"][0]["from"]["column"];
    const int deck_to = dem["lowered_stretches"][0]["to"]["column"];
    // Cross-sections beside the deck reach a corner of it.
    EXPECT_LE(std::abs(deck_from - v.bridge_first_column), 2);
    // The stretch's last column is inclusive, hence the - 1: a deck of 5 columns from column 100
    // would end at column 104.
    EXPECT_LE(std::abs(deck_to - (v.bridge_first_column + v.bridge_columns - 1)), 2);
    // The deck stands well above the water, so the lowering must be metres, not the few
    // centimetres that noise would explain.
    EXPECT_GT(dem["lowered_stretches"][0]["largest_m"].get<double>(), 5.0);
    EXPECT_LT(dem["fit_rms_m"].get<double>(), 1.0);

    // The depth on river pixels only: the water less the DEM's returns from it.
    const ReadBack depth = read_gis_raster(dir.at("out/depth.tif"));
    EXPECT_EQ(depth.type, "Float32");
    int above = 0;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j) {
            const double d = depth.values[static_cast<std::size_t>(i * columns + j)];
            // Off the river, and on river pixels where the DEM has a hole, the depth must be
            // nodata, which reads back as NaN.
            if (v.mask(i, j) == 0 || std::isnan(v.dem(i, j))) {
                EXPECT_TRUE(std::isnan(d)) << i << "," << j;
                continue;
            }
            const bool deck = j >= v.bridge_first_column && j < v.bridge_first_column + v.bridge_columns;
            // The value is compared only nearer to the middle than the half width and outside the
            // deck's columns, where the DEM gives the bridge and not the river.
            if (!deck && std::abs(i - v.middle_line[static_cast<std::size_t>(j)]) < v.half_width) {
                EXPECT_NEAR(d, v.water_m[static_cast<std::size_t>(j)] - v.dem(i, j), 0.08) << i << "," << j;
            }
            // Counts river pixels with a negative depth, the deck's and the banks' included, to
            // match the report's own count exactly. A depth of -0.3 adds one, a depth of 0 adds
            // none.
            above += d < 0.0 ? 1 : 0;
        }
    EXPECT_EQ(dem["relief"]["river_pixels_dem_above_water"].get<int>(), above);
    // The picture at the raster's own scale: the water dark, the floodplain 1.5 m above it lighter.
    EXPECT_TRUE(dir.exists("out/rem.pgw"));
    EXPECT_GE(dem["rem_quicklook"]["bar_top_m"].get<double>(), 1.5);
    double river_light = 0.0, plain_light = 0.0;
    int river_count = 0, plain_count = 0;
    // The sums run over the three colour bands, and the counts grow with them, so the means are
    // brightness averaged over pixels and bands alike.
    for (int band = 1; band <= 3; ++band) {
        const ReadBack picture = read_gis_raster(dir.at("out/rem.png"), band);
        // The picture may have more lines than the raster, and only its first 90 are read. Its
        // width must match exactly, or i * columns + j would point at the wrong pixel.
        ASSERT_GE(picture.lines, lines);
        ASSERT_EQ(picture.columns, columns);
        for (int i = 0; i < lines; ++i)
            for (int j = 0; j < columns; ++j) {
                const int across = std::abs(i - v.middle_line[static_cast<std::size_t>(j)]);
                const double value = picture.values[static_cast<std::size_t>(i * columns + j)];
                // Pixels near the bank go to neither sum, so that edge colours do not blur the
                // contrast: with a half width of 6, distances below 5 count as river and above 11
                // as floodplain, and 5 to 11 are left out.
                if (across < v.half_width - 1) {
                    river_light += value;
                    ++river_count;
                } else if (across > v.half_width + 5) {
                    plain_light += value;
                    ++plain_count;
                }
            }
    }
    // The floodplain must be brighter by more than 60 on average, so a picture of one flat tone,
    // or one with the shades reversed, fails.
    EXPECT_LT(river_light / river_count + 60.0, plain_light / plain_count);
    // The drawn centerline on the mask's grid, along the valley's middle.
    const ReadBack centerline = read_gis_raster(dir.at("out/centerline.tif"));
    // Two conditions together: drawn pixels stray at most one line from the middle, and no column
    // is without one. A column may hold several, as where the line steps sideways.
    for (int j = 0; j < columns; ++j) {
        int on = 0;
        for (int i = 0; i < lines; ++i)
            if (centerline.values[static_cast<std::size_t>(i * columns + j)] == 1.0) {
                EXPECT_LE(std::abs(i - v.middle_line[static_cast<std::size_t>(j)]), 1) << i << "," << j;
                ++on;
            }
        EXPECT_GE(on, 1) << "column " << j;
    }
}

// The valley's DEM written on another grid: every second pixel of a grid shifted by a third of
// one, or in longitude and latitude.
GisRaster resampled_dem(const SyntheticValley& v, bool geographic)
{
    // 47 lines by 152 columns of about 4 m, two more each way than half the valley's, so the grid
    // reaches past the valley's far edges in spite of the shift.
    GisRaster g{lines / 2 + 2, columns / 2 + 2, "Float32", {{}}, -9999.0, {}, geographic ? "EPSG:4326" : "EPSG:32631"};
    // The corner moves 1.3 m left and up, so pixel centres fall at neither the centres nor the
    // edges of the valley's pixels.
    Geotransform t{valley_grid[0] - 1.3, 4.0, 0.0, valley_grid[3] + 1.3, 0.0, -4.0};
    if (geographic) {
        const auto [lon, lat] = transformed(t[0], t[3], "EPSG:32631", "EPSG:4326");
        // The same 4 m in degrees: near 45 degrees north a degree of longitude is about 78 km and
        // one of latitude about 111 km. The grid is thus not parallel to the valley's, and its
        // pixels are only roughly square on the ground.
        t = {lon, 4.0 / 78000.0, 0.0, lat, 0.0, -4.0 / 111000.0};
    }
    g.geotransform = t;
    for (int i = 0; i < g.lines; ++i)
        for (int j = 0; j < g.columns; ++j) {
            double x = t[0] + (j + 0.5) * t[1], y = t[3] + (i + 0.5) * t[5];
            // Back to the valley's metres, because the lookup below divides by its pixel size in
            // metres.
            if (geographic)
                std::tie(x, y) = std::pair{transformed(x, y, "EPSG:4326", "EPSG:32631")[0],
                                           transformed(x, y, "EPSG:4326", "EPSG:32631")[1]};
            const int line = static_cast<int>((y - valley_grid[3]) / valley_grid[5]);
            const int column = static_cast<int>((x - valley_grid[0]) / valley_grid[1]);
            const bool inside = line >= 0 && line < lines && column >= 0 && column < columns;
            const float z = inside ? v.dem(line, column) : std::numeric_limits<float>::quiet_NaN();
            g.bands[0].push_back(std::isnan(z) ? -9999.0 : z);
        }
    return g;
}

TEST(BatchGisDem, DemOnAnotherGridOrInAnotherCoordinateSystem)
{
    const TempDir dir;
    const ValleyFiles f = write_valley(dir);
    // Both rounds use the same file names, which is why the run passes --overwrite.
    for (const bool geographic : {false, true}) {
        SCOPED_TRACE(geographic ? "longitude and latitude" : "coarser, shifted");
        write_gis_raster(dir.at("other.tif"), resampled_dem(f.valley, geographic));
        std::vector<std::string> arguments = {"--mask", "mask.tif", "--dem", "other.tif", "--output", "out/water.tif",
                                              "--rem", "out/rem.tif", "--profile", "out/profile.csv", "--report",
                                              "out/report.json", "--overwrite", "--quiet"};
        arguments.insert(arguments.end(), f.ends.begin(), f.ends.end());
        const Outcome run = run_talvane_batch(dir, arguments);
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        const auto report = nlohmann::json::parse(dir.read("out/report.json"));
        // The report must say why the DEM was resampled; the wording is left open, only its
        // presence is checked.
        EXPECT_TRUE(report["dem"]["resampled_because"].is_string());
        // Coarser pixels blur the banks into the water: a little less close than on the mask's grid.
        const Errors e = errors_against_truth(f.valley, dir);
        EXPECT_LT(e.level, 0.1);
        EXPECT_LT(e.rem_rms, 0.2);
        EXPECT_LT(e.rem_missing, 0.02);  // beyond the DEM's last pixel centres
    }
}

// The same gauge is given twice, once with the true level and once 1.5 m too high. Both runs must
// succeed and hold the level as given; only the second may warn.
TEST(BatchGisDem, GaugesHeldExactlyAndThoseTheDemContradictsTold)
{
    const TempDir dir;
    const ValleyFiles f = write_valley(dir);
    const SyntheticValley& v = f.valley;
    const int column = 150;
    const std::string at = std::to_string(v.middle_line[column]) + "," + std::to_string(column);
    char right[32], wrong[32];
    // Two decimals, because this text is both the argument and what the profile's altitude_m must
    // repeat character for character.
    std::snprintf(right, sizeof right, "%.2f", v.water_m[column]);
    std::snprintf(wrong, sizeof wrong, "%.2f", v.water_m[column] + 1.5);
    for (const char* level : {right, wrong}) {
        SCOPED_TRACE(level);
        std::vector<std::string> arguments = {"--mask", "mask.tif", "--dem", "dem.tif", "--output", "out/water.tif",
                                              "--profile", "out/profile.csv", "--gauge", at + "," + level,
                                              "--overwrite", "--quiet"};
        arguments.insert(arguments.end(), f.ends.begin(), f.ends.end());
        const Outcome run = run_talvane_batch(dir, arguments);
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        // Guards against an empty pass: without it, a profile lacking the gauge's pixel would skip
        // the checks in the loop unnoticed.
        bool found = false;
        for (const auto& row : profile_rows(dir.read("out/profile.csv")))
            if (row.at("line") + "," + row.at("column") == at) {
                EXPECT_EQ(row.at("altitude_m"), level);
                EXPECT_EQ(row.at("gauge"), "1");
                found = true;
            }
        EXPECT_TRUE(found);
        // The warning is looked for on the error stream although the run is given --quiet, which
        // must not silence it.
        const bool told = run.errors.find("is contradicted by the DEM 'dem.tif'") != std::string::npos;
        // Compares pointers, not text: level is one of the two arrays' addresses taken from the
        // loop's list, so this is true in the second round only.
        EXPECT_EQ(told, level == wrong) << run.errors;
    }
}

// An end a few pixels off the water, as a point taken from a map is: drawn from the nearest river
// pixel within --snap, and told.
TEST(BatchGisDem, EndOnTheBankSnappedOntoTheWater)
{
    const TempDir dir;
    const ValleyFiles f = write_valley(dir);
    // Three pixels past the half width on the middle line's first column: off the water, yet
    // within the 6 pixels that --snap allows.
    const int bank_line = f.valley.middle_line.front() + f.valley.half_width + 3;
    std::vector<std::string> arguments = {"--mask", "mask.tif", "--dem", "dem.tif", "--output", "out/water.tif",
                                          "--report", "out/report.json", "--snap", "6", "--quiet",
                                          "--start", std::to_string(bank_line) + ",0", "--end", f.ends[3]};
    const Outcome run = run_talvane_batch(dir, arguments);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const auto report = nlohmann::json::parse(dir.read("out/report.json"));
    // Just one entry, the start's: the end already lies on the river and must not be reported as
    // moved.
    ASSERT_EQ(report["snapped"].size(), 1u) << report["snapped"].dump();
    const auto& moved = report["snapped"][0];
    EXPECT_EQ(moved["point"], "--start " + std::to_string(bank_line) + ",0");
    EXPECT_LE(moved["distance"].get<double>(), 6.0);
    const int line = moved["to"]["line"], column = moved["to"]["column"];
    EXPECT_EQ(f.valley.mask(line, column), 1);
    // The report's start has to be the pixel the point was moved to, not the one asked for.
    EXPECT_EQ(report["start"]["line"], line);
    EXPECT_EQ(report["start"]["column"], column);
}

TEST(BatchGisDem, DrawnCenterlineAsALineLayer)
{
    const TempDir dir;
    const ValleyFiles f = write_valley(dir);
    for (const char* layer : {"centerline.gpkg", "centerline.geojson", "centerline.shp"}) {
        SCOPED_TRACE(layer);
        std::vector<std::string> arguments = {"--mask", "mask.tif", "--dem", "dem.tif", "--output", "out/water.tif",
                                              "--centerline-out", std::string("out/") + layer, "--overwrite",
                                              "--quiet"};
        arguments.insert(arguments.end(), f.ends.begin(), f.ends.end());
        const Outcome run = run_talvane_batch(dir, arguments);
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        // One line feature, the route, through its pixels' centres from the start to the end.
        const std::vector<std::vector<std::array<double, 2>>> drawn = read_lines(dir.at(std::string("out/") + layer));
        ASSERT_EQ(drawn.size(), 1u);
        const auto centre = [](int line, int column) {
            return std::array{valley_grid[0] + (column + 0.5) * valley_grid[1], valley_grid[3] + (line + 0.5) * valley_grid[5]};
        };
        EXPECT_EQ(drawn[0].front(), centre(f.valley.middle_line.front(), 0));
        EXPECT_EQ(drawn[0].back(), centre(f.valley.middle_line.back(), columns - 1));
        // At least one vertex for each of the 300 columns, so a line thinned out to fewer points
        // would fail.
        EXPECT_GE(drawn[0].size(), static_cast<std::size_t>(columns));
    }
    // Listed once after the three formats, since some of them write companion files beside the
    // layer; names starting with a dot are taken for temporary ones, .keep excepted.
    const std::vector<std::string> files = dir.list("out");
    for (const std::string& file : files)
        EXPECT_TRUE(file.front() != '.' || file == ".keep") << "a temporary file left: " << file;
}

// The GIS sample's tributary, forgotten: the centerline drawn from the mask follows the main
// channel alone, and the fill would give the tributary the junction's level unsaid.
TEST(BatchGisDem, AForgottenTributaryIsToldWhereItLeavesTheChannel)
{
    const TempDir dir;
    const std::string sample = std::string(TALVANE_SOURCE_DIR) + "/samples/gis/";
    const std::vector<std::string> run_on_sample = {"--mask", sample + "river_mask.tif", "--dem", sample + "dem.tif",
                                                    "--start-xy", "640002.5,4930502.5", "--end-xy",
                                                    "641197.5,4930502.5", "--output", "out/water.tif", "--quiet"};
    const std::string warning = "the centerline drawn from the mask '" + sample +
                             "river_mask.tif' does not follow the branch of its river that leaves the channel at x "
                             "640752.5, y 4930522.5 (line 95, column 150): its 321 river pixels (14.4 % of the river, "
                             "96 pixels beyond the channel) take the level there from the fill, not from the DEM; "
                             "--tributary-xy X,Y (or --tributary LINE,COLUMN) at its upper end draws it";
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        int status;
        // The whole error output, compared for equality: an empty string means that nothing at all
        // may be printed there.
        std::string errors;
    };
    const Case cases[] = {
        {"forgotten", {}, 0, "talvane-batch: warning: " + warning + "\n"},
        {"given", {"--tributary-xy", "640652.5,4930997.5"}, 0, ""},
        {"forgotten under --strict", {"--strict"}, 1, "talvane-batch: " + warning + " (--strict makes it an error)\n"},
    };
    dir.write("out/.keep", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = run_on_sample;
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        // The cases share one output file, so those after the first would otherwise find it
        // already there.
        arguments.push_back("--overwrite");
        const Outcome o = run_talvane_batch(dir, arguments);
        EXPECT_EQ(o.exit_status, c.status) << o.errors;
        EXPECT_EQ(o.errors, c.errors);
    }
}

// The relief's picture, written last, that outgrows the file-size limit (its signal ignored, as
// under nohup): named as the user knows it, not by its temporary name, and nothing left.
TEST(BatchGisDem, AReliefPictureThatCannotBeWrittenIsNamedAsTheUserKnowsIt)
{
    const TempDir dir;
    const ValleyFiles f = write_valley(dir);
    Launch launch;
    launch.program = "/bin/sh";
    // With sh -c, the argument after the script becomes $0 and the rest "$@", so the shell starts
    // the batch with its options. An ignored signal stays ignored across exec: a write beyond the
    // limit then fails with an error the program can report, where the signal's default would kill
    // it. exec also makes the exit status the program's own.
    launch.arguments = {"-c", "trap '' XFSZ; exec \"$0\" \"$@\"", TALVANE_BATCH_BINARY, "--mask", "mask.tif", "--dem",
                        "dem.tif", "--output", "out/water.tif", "--rem-quicklook", "out/rem.png", "--quiet"};
    launch.arguments.insert(launch.arguments.end(), f.ends.begin(), f.ends.end());
    launch.working_directory = dir.path();
    launch.file_size_bytes = 24 * 1024;  // the result's GeoTIFF takes less, the picture more
    const Outcome o = run(launch);
    EXPECT_EQ(o.exit_status, 1) << o.errors;
    EXPECT_NE(o.errors.find("talvane-batch: cannot write 'out/rem.png': "), std::string::npos) << o.errors;
    // Temporary files in the output folder have names that start with a dot, so "out/." in the
    // message would mean one had leaked into it.
    EXPECT_EQ(o.errors.find("out/."), std::string::npos) << "a temporary file is named: " << o.errors;
    // Not even water.tif may remain, though it fits within the limit: a failure on the last output
    // leaves no results behind.
    EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});
}

// Each case adds its options to a shared base and must give the expected status, a telling part of
// the message and no result file. The altered rasters are written first, each spoiling one thing.
TEST(BatchGisDem, Refusals)
{
    const TempDir dir;
    const ValleyFiles f = write_valley(dir);
    // A pond no channel reaches, and a DEM that stops short of the upper end.
    SyntheticValley changed = f.valley;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            changed.mask(i, j) = 1;
    write_gis_raster(dir.at("pond.tif"), bytes_on_grid(changed.mask));
    // A bridge the imagery shows as land, across the water.
    Raster<unsigned char> cut = f.valley.mask;
    // Removes columns 150 to 152 over the full height, so no path of river pixels joins the two
    // ends.
    for (int i = 0; i < lines; ++i)
        for (int j = 150; j < 153; ++j)
            cut(i, j) = 0;
    write_gis_raster(dir.at("cut.tif"), bytes_on_grid(cut));
    // Columns 280 to 299 lose their heights, and with them the route's end at column 299. The same
    // copy already carries the pond, but only its DEM is written from here on, so the two changes
    // do not mix.
    for (int i = 0; i < lines; ++i)
        for (int j = columns - 20; j < columns; ++j)
            changed.dem(i, j) = std::numeric_limits<float>::quiet_NaN();
    write_gis_raster(dir.at("short.tif"), dem_on_grid(changed.dem));
    GisRaster unmarked = dem_on_grid(f.valley.dem);  // its holes -9999, but no nodata said
    // Only the declaration goes; the -9999 values stay in the band and now read as heights.
    unmarked.nodata.reset();
    write_gis_raster(dir.at("unmarked.tif"), unmarked);
    const std::vector<std::string> base = {"--output", "out/water.tif"};
    const std::string end = "--end=" + f.ends[3];
    const std::string start = "--start=" + f.ends[1];
    // In the cases below, 2 goes with options that do not fit together or an output name of the
    // wrong kind, 1 with trouble found in the files or the values.
    struct Case {
        const char* name;
        std::vector<std::string> more;
        int status;
        const char* message;
        // Last and with a default, so that only the cases needing another mask have to name one.
        std::string mask = "--mask=mask.tif";
    };
    // Where a case holds two mistakes, the message fixes which is told first: with both a missing
    // DEM and a start off the river, the DEM must be named.
    const Case cases[] = {
        {"the ends swapped", {"--start=" + f.ends[3], "--end=" + f.ends[1], "--dem", "dem.tif"}, 1,
         "' falls from --start "},
        {"--strict: a pond no channel reaches", {start, end, "--dem", "dem.tif", "--strict"}, 1,
         "9 river pixels in lines 1 to 3, columns 1 to 3 have no value", "--mask=pond.tif"},
        {"--strict: a DEM whose nodata is not said", {start, end, "--dem", "unmarked.tif", "--strict"}, 1,
         "the DEM 'unmarked.tif' holds -9999 on "},
        {"--strict: a DEM short of the channel", {start, end, "--dem", "short.tif", "--strict"}, 1,
         "centerline pixels in lines "},
        {"a start on the bank beyond --snap", {"--start", std::to_string(f.valley.middle_line.front() + 8) + ",0", end,
                                               "--dem", "dem.tif", "--snap", "1"},
         1, "is not a river pixel of the mask 'mask.tif': a centerline drawn from the mask runs through river pixels "
            "only; the nearest one is "},
        {"a gauge off the drawn centerline", {start, end, "--dem", "dem.tif", "--gauge", "0,150,100"}, 1,
         "a gauge on another channel needs --tributary-xy X,Y (or --tributary) at that channel's upper end"},
        {"the water cut across by land", {start, end, "--dem", "dem.tif"}, 1,
         "the centerline cannot be drawn between them (where the mask parts the water, at a bridge or a dam it "
         "shows as land or where the river leaves the raster and comes back, give a --centerline, whose gaps "
         "--max-gap bridges)",
         "--mask=cut.tif"},
        {"the relief written over the DEM", {start, end, "--dem", "dem.tif", "--rem", "dem.tif", "--overwrite"}, 1,
         "would replace the input 'dem.tif'"},
        {"missing DEM, told before a start off the river", {"--start", "0,0", end, "--dem", "none.tif"}, 1,
         "cannot open the DEM 'none.tif'"},
        {"REM without DEM", {start, end, "--start-altitude", "1", "--end-altitude", "2", "--rem", "out/rem.tif"}, 2,
         "--rem needs --dem"},
        {"no altitudes, no DEM", {start, end}, 2, "--start-altitude is required, unless --dem gives the levels"},
        {"quantile beyond 1", {start, end, "--dem", "dem.tif", "--dem-quantile", "1.5"}, 1, "is not a share from 0 to 1"},
        {"REM as raw", {start, end, "--dem", "dem.tif", "--rem", "out/rem.raw"}, 2, "is a raw raster"},
        {"k without idw", {start, end, "--dem", "dem.tif", "--rem", "out/rem.tif", "--rem-k", "4"}, 2,
         "--rem-k counts the levels of --rem-surface idw"},
        {"the console's rules", {start, end, "--dem", "dem.tif", "--like-console", "--centerline", "mask.tif"}, 2,
         "--like-console walks the chain"},
        {"the chain walk", {start, end, "--dem", "dem.tif", "--walk", "chain", "--centerline", "mask.tif"}, 2,
         "--dem fits its levels along the network walk; --walk chain walks the chain"},
        {"start off the river", {"--start", "0,0", end, "--dem", "dem.tif"}, 1, "--start 0,0 is not a river pixel"},
        {"picture not PNG", {start, end, "--dem", "dem.tif", "--rem-quicklook", "out/rem.jpg"}, 2,
         "does not end in .png"},
        {"drawn centerline as raw", {start, end, "--dem", "dem.tif", "--centerline-out", "out/c.raw"}, 2,
         "or .gpkg, .geojson or .shp for a line layer"},
    };
    // The cases share one folder and its inputs, so a refusal must also leave those alone: the
    // case that aims --rem at dem.tif is followed by others that still read it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = base;
        arguments.push_back(c.mask);
        arguments.insert(arguments.end(), c.more.begin(), c.more.end());
        const Outcome run = run_talvane_batch(dir, arguments);
        EXPECT_EQ(run.exit_status, c.status) << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        // Checked after each case, as a file left by one would still be there for the next and
        // hide which case wrote it.
        EXPECT_FALSE(dir.exists("out/water.tif"));
    }
}

}  // namespace
}  // namespace talvane::test

#endif
