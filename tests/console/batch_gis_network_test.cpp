// talvane-batch's network walk on GeoTIFFs: gauges given in the mask's map coordinates.
#ifdef TALVANE_BATCH_BINARY

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gis_files.h"
#include "grids.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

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
    dir.write("g.csv", "y,x,altitude_m\n1995,1035,10.5\n");
    const Outcome placed = run_talvane_batch(dir, run);
    ASSERT_EQ(placed.exit_status, 0) << placed.errors;
    const std::string profile = dir.read("out/p.csv");
    // Each pixel with its centre in map coordinates.
    EXPECT_EQ(profile, "branch,line,column,x,y,distance,altitude_m,gauge\n"
                       "0,2,0,1005,1975,0,10.00,1\n"
                       "0,2,1,1015,1975,1,10.09,0\n"
                       "0,2,2,1025,1975,2,10.19,0\n"
                       "0,2,3,1035,1975,3,10.29,0\n"
                       "0,2,4,1045,1975,4,10.39,0\n"
                       "0,2,5,1055,1975,5,10.49,0\n"
                       "0,2,6,1065,1975,6,10.59,1\n"
                       "1,1,3,1035,1985,4,10.39,0\n"
                       "1,0,3,1035,1995,5,10.50,1\n");

    dir.write("g.csv", "x,y,altitude_m\n1075,1985,10.5\n");
    std::vector<std::string> again = run;
    again.push_back("--overwrite");
    dir.write("out/.keep", "");
    const Outcome outside = run_talvane_batch(dir, again);
    EXPECT_EQ(outside.exit_status, 1);
    EXPECT_EQ(outside.errors, "talvane-batch: the gauge 'g.csv' line 2: 1075,1985 lies at line 1, column 7, outside "
                              "the raster of 3 lines and 7 columns\n");
    EXPECT_EQ(dir.read("out/p.csv"), profile) << "the first run's profile, untouched";
}

}  // namespace
}  // namespace talvane::test

#endif
