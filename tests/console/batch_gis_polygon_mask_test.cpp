// talvane-batch on a river mask drawn as polygons: burned onto the grid of --grid or onto square
// pixels of --pixel-size over the layers' extent, a line centerline on the same grid, and the
// refusals of a mask it cannot place.
#ifdef TALVANE_BATCH_BINARY

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gis_files.h"
#include "grids.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

// 10 m pixels of UTM zone 31 N from (500000, 2000).
constexpr Geotransform grid = {500000.0, 10.0, 0.0, 2000.0, 0.0, -10.0};
// A bare JSON member without a trailing comma: the collections below splice it in and add the
// comma themselves. Without it GeoJSON coordinates count as longitude and latitude, and these
// metres would lie far outside the degrees.
const std::string utm = R"("crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}})";

const Raster<unsigned char> mask = make_bytes({"01111110", "11111111", "11111111", "01111100"});
const Raster<unsigned char> centerline = make_bytes({"00000000", "11111111", "00000000", "00000000"});

// The coordinates of a GeoJSON polygon with one ring: five points from the northwest corner, the
// first repeated at the end, as a ring has to be closed. The outer bracket is the polygon's list
// of rings, so the text can stand as one member of a multipolygon.
std::string ring(double west, double north, double east, double south)
{
    const auto point = [](double x, double y) { return "[" + std::to_string(x) + ", " + std::to_string(y) + "]"; };
    return "[[" + point(west, north) + ", " + point(east, north) + ", " + point(east, south) + ", " +
           point(west, south) + ", " + point(west, north) + "]]";
}

// The mask's river pixels as squares of one multipolygon, and a sliver in pixel 0,0 that does not
// reach its centre: burned with all touched, it would give that pixel and every neighbour of a
// square.
std::string mask_polygons()
{
    std::string squares;
    // Lines count southwards, so the north edge falls as i grows: pixel 0,1 gives west 500010,
    // north 2000, east 500020 and south 1990.
    for (int i = 0; i < mask.lines(); ++i)
        for (int j = 0; j < mask.columns(); ++j)
            if (mask(i, j) == 1)
                squares += (squares.empty() ? "" : ", ") +
                           ring(grid[0] + 10.0 * j, grid[3] - 10.0 * i, grid[0] + 10.0 * (j + 1), grid[3] - 10.0 * (i + 1));
    return R"({"type": "FeatureCollection", )" + utm + R"(, "features": [
        {"type": "Feature", "properties": {}, "geometry": {"type": "MultiPolygon", "coordinates": [)" + squares + R"(]}},
        {"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", "coordinates":
          [[[500000, 2000], [500004, 2000], [500000, 1996], [500000, 2000]]]}}]})";
}

// The same squares as curve polygons, rings the rasterizer alone would not burn.
std::vector<std::string> mask_curve_polygons()
{
    std::vector<std::string> squares;
    for (int i = 0; i < mask.lines(); ++i)
        for (int j = 0; j < mask.columns(); ++j)
            if (mask(i, j) == 1) {
                // The same edges as in mask_polygons, so both inputs should burn to the same
                // pixels.
                const std::string w = std::to_string(grid[0] + 10.0 * j), e = std::to_string(grid[0] + 10.0 * (j + 1));
                const std::string n = std::to_string(grid[3] - 10.0 * i), s = std::to_string(grid[3] - 10.0 * (i + 1));
                // WKT, unlike GeoJSON, puts a space between x and y and a comma between points.
                // The compound curve holds only straight segments, so the outline stays the exact
                // square.
                squares.push_back("CURVEPOLYGON (COMPOUNDCURVE ((" + w + " " + n + ", " + e + " " + n + ", " + e + " " +
                                  s + ", " + w + " " + s + ", " + w + " " + n + ")))");
            }
    return squares;
}

const std::string centerline_lines = R"({"type": "FeatureCollection", )" + utm + R"(, "features": [
    {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": [[500005, 1983], [500075, 1983]]}}]})";

void write_inputs(const TempDir& dir)
{
    write_gis_raster(dir.at("mask.tif"), gis_raster(mask, grid, "EPSG:32631"));
    write_gis_raster(dir.at("centerline.tif"), gis_raster(centerline, grid, "EPSG:32631"));
    // A grid to take from a raster of another kind than a mask: floating-point heights.
    write_gis_raster(dir.at("heights.tif"), {4, 8, "Float32", {std::vector<double>(32, 153.25)}, std::nullopt, grid,
                                             "EPSG:32631"});
    // Written without a geotransform or a CRS, for the refusal of a grid that has no place on the
    // map.
    write_gis_raster(dir.at("nowhere.tif"), gis_raster(mask));
    dir.write("river.geojson", mask_polygons());
    write_vector_layers(dir.at("curved.gpkg"), {{"river", "Unknown", {}, mask_curve_polygons()}}, "EPSG:32631");
    dir.write("centerline.geojson", centerline_lines);
    // It has a CRS but no feature, so the refusal can only be about the missing extent.
    dir.write("empty.geojson", R"({"type": "FeatureCollection", )" + utm + R"(, "features": []})");
    // One byte for each of the 4 by 8 pixels.
    dir.write("mask.raw", std::string(32, '\1'));
    dir.write("mask.txt", "4\n8\n1\n0\n255\n10\n");
    // Puts the out directory in place for the results. The refusals expect this file to be the
    // only one in it.
    dir.write("out/.keep", "");
}

// The arguments shared by the runs on 10 m pixels. The ends are given as line and column, 1,0 and
// 1,7, the two ends of the centerline; on another pixel size the same numbers would name other
// places.
std::vector<std::string> run_of(const std::vector<std::string>& inputs, const std::string& output)
{
    std::vector<std::string> a = {"--start", "1,0", "--end", "1,7", "--start-altitude", "10", "--end-altitude",
                                  "10.7", "--output", output, "--report", output + ".json", "--quiet"};
    a.insert(a.begin(), inputs.begin(), inputs.end());
    return a;
}

// NaN compares equal to nothing: put as a number no result holds.
std::vector<double> comparable(std::vector<double> values)
{
    // The vector is taken by value, so the caller's raster keeps its NaN.
    std::replace_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }, -1e300);
    return values;
}

TEST(BatchGisPolygonMask, BurnsPolygonsOntoTheGridTheyAreGiven)
{
    const TempDir dir;
    write_inputs(dir);
    // The reference: the same river and centerline given as rasters. The polygon runs below have
    // to give these values pixel for pixel, so the burning is checked through the result and not
    // by itself.
    const Outcome raster = run_talvane_batch(dir, run_of({"--mask", "mask.tif", "--centerline", "centerline.tif"},
                                                         "out/raster.tif"));
    ASSERT_EQ(raster.exit_status, 0) << raster.errors;
    const ReadBack expected = read_gis_raster(dir.at("out/raster.tif"));
    ASSERT_EQ(expected.lines, 4);

    struct Case {
        const char* name;
        std::vector<std::string> inputs;
    };
    // The first three take the grid from a raster, the last two from the extent of the polygons.
    // The names also become file names, so they must differ from each other and hold no slash.
    const Case cases[] = {
        {"on the mask raster's grid", {"--mask", "river.geojson", "--grid", "mask.tif", "--centerline", "centerline.tif"}},
        {"curve polygons", {"--mask", "curved.gpkg", "--grid", "mask.tif", "--centerline", "centerline.tif"}},
        {"on the grid of a raster of heights",
         {"--mask", "river.geojson", "--grid", "heights.tif", "--centerline", "centerline.tif"}},
        {"over their extent, a raster centerline on it",
         {"--mask", "river.geojson", "--pixel-size", "10", "--centerline", "centerline.tif"}},
        {"over their extent, the centerline lines burned onto it",
         {"--mask", "river.geojson", "--pixel-size", "10", "--centerline", "centerline.geojson"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = "out/" + std::string(c.name) + ".tif";
        const Outcome o = run_talvane_batch(dir, run_of(c.inputs, output));
        ASSERT_EQ(o.exit_status, 0) << o.errors;
        // With --quiet a good run prints no errors, so a stray warning fails the case as well.
        EXPECT_EQ(o.errors, "");
        const ReadBack r = read_gis_raster(dir.at(output));
        // For the runs with --pixel-size this shows that the extent starts at the grid's northwest
        // corner; the sliver in pixel 0,0 does not widen it.
        EXPECT_EQ(r.geotransform, grid);
        EXPECT_TRUE(same_crs(r.crs_wkt, "EPSG:32631")) << r.crs_wkt;
        EXPECT_EQ(comparable(r.values), comparable(expected.values));
    }

    // Finer pixels over the same extent, and pixels that do not divide it, which it ends within; the
    // line runs off the pixels' edges.
    for (const auto& [side, lines, columns] : {std::tuple{"5", 8, 16}, std::tuple{"6", 7, 14}}) {
        SCOPED_TRACE(side);
        const std::string output = std::string("out/side") + side + ".tif";
        // The ends are given as map coordinates, since pixel 1,0 of run_of would lie elsewhere on
        // these grids. Both points are on the centerline, 1 m inside its ends.
        const Outcome o = run_talvane_batch(
            dir, {"--mask", "river.geojson", "--pixel-size", side, "--centerline", "centerline.geojson", "--start-xy",
                  "500006,1983", "--end-xy", "500074,1983", "--start-altitude", "10", "--end-altitude", "10.7",
                  "--output", output, "--quiet"});
        ASSERT_EQ(o.exit_status, 0) << o.errors;
        const ReadBack r = read_gis_raster(dir.at(output));
        // The counts are rounded up: 40 m by 80 m at 5 m is 8 by 16, and at 6 m it is 6.7 by 13.3,
        // hence 7 by 14.
        EXPECT_EQ(r.lines, lines);
        EXPECT_EQ(r.columns, columns);
        const double pixel = std::stod(side);
        // The origin stays at the northwest corner, so what the 6 m pixels add hangs over in the
        // east and south, to 500084 and 1958.
        EXPECT_EQ(r.geotransform, (Geotransform{500000.0, pixel, 0.0, 2000.0, 0.0, -pixel}));
    }
}

TEST(BatchGisPolygonMask, AMaskItCannotPlaceIsRefusedWithNothingWritten)
{
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        // 1 for most refusals, 2 for the one whose message ends by pointing to --help.
        int status;
        std::string errors;
        // Cases that leave out the last member write here; only the one that aims at its own grid
        // raster names another output.
        std::string output = "out/r.tif";
    };
    // The messages are compared whole, so a change of wording in the program has to be made here
    // too. In the case with --overwrite the refusal has to hold although replacing files was
    // allowed. With 5 m pixels the extent gives 8 by 16, which the 4 by 8 centerline raster cannot
    // match.
    const Case cases[] = {
        {"no grid", {"--mask", "river.geojson", "--centerline", "centerline.geojson"}, 1,
         "talvane-batch: --mask 'river.geojson' holds polygon layers, which are burned onto a grid: give --grid RASTER "
         "for the grid of a raster, or --pixel-size SIZE for square pixels of that side over their extent\n"},
        {"a grid without georeferencing", {"--mask", "river.geojson", "--grid", "nowhere.tif", "--centerline",
                                           "centerline.geojson"},
         1, "talvane-batch: --grid: 'nowhere.tif' has no georeferencing, so the polygons of 'river.geojson' cannot be "
            "placed on it\n"},
        {"pixels of no size", {"--mask", "river.geojson", "--pixel-size", "0", "--centerline", "centerline.geojson"}, 1,
         "talvane-batch: --pixel-size: 0 is not above 0: it is the side of the pixels that the polygons of "
         "'river.geojson' are burned onto\n"},
        {"layers without a feature", {"--mask", "empty.geojson", "--pixel-size", "10", "--centerline",
                                      "centerline.geojson"},
         1, "talvane-batch: 'empty.geojson' holds no feature, so its extent gives no grid\n"},
        {"lines for a mask", {"--mask", "centerline.geojson", "--pixel-size", "10", "--centerline", "centerline.tif"}, 1,
         "talvane-batch: 'centerline.geojson': the layer 'centerline' holds Line String geometries, not polygons\n"},
        {"a band of layers", {"--mask", "river.geojson", "--grid", "mask.tif", "--mask-band", "2", "--centerline",
                              "centerline.tif"},
         1, "talvane-batch: --mask-band 2: --mask 'river.geojson' holds polygon layers, which have no bands\n"},
        {"a raster centerline off the grid of the extent",
         {"--mask", "river.geojson", "--pixel-size", "5", "--centerline", "centerline.tif"}, 1,
         "talvane-batch: 'river.geojson' and 'centerline.tif' differ in size: 8 lines and 16 columns against 4 lines "
         "and 8 columns\n"},
        {"a grid for a raster mask", {"--mask", "mask.tif", "--grid", "heights.tif", "--centerline", "centerline.tif"},
         1, "talvane-batch: --grid 'heights.tif' gives the grid of a mask of polygon layers; the mask 'mask.tif' is a "
            "raster, on a grid of its own\n"},
        {"the grid's raster for the result",
         {"--mask", "river.geojson", "--grid", "heights.tif", "--centerline", "centerline.tif", "--overwrite"}, 1,
         "talvane-batch: the output 'heights.tif' would replace the input 'heights.tif'\n",
         "heights.tif"},
        {"a grid for a raw mask", {"--mask", "mask.raw", "--grid", "heights.tif", "--centerline", "centerline.tif"}, 2,
         "talvane-batch: --grid: 'heights.tif' is the grid of a mask of polygon layers; the mask 'mask.raw' is a raw "
         "raster\nTry 'talvane-batch --help'.\n"},
    };
    const TempDir dir;
    write_inputs(dir);
    // The cases share one directory, which works because none of them may leave anything behind.
    // The checks do not stop the loop, so one wrong message does not hide the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run_talvane_batch(dir, run_of(c.inputs, c.output));
        EXPECT_EQ(o.exit_status, c.status);
        EXPECT_EQ(o.errors, c.errors);
        // An exact listing, so a report or a partly written file in out fails the case as much as
        // a result would.
        EXPECT_EQ(dir.list("out"), std::vector<std::string>{".keep"});
    }
}

}  // namespace
}  // namespace talvane::test

#endif
