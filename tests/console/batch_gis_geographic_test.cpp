// talvane-batch on a mask in longitude and latitude: what the user gives in metres and what the
// run writes in metres are metres along the ground, not degrees.
#ifdef TALVANE_BATCH_BINARY

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "gis_files.h"
#include "grids.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

// The geodesic between two points on the WGS 84 ellipsoid, by Vincenty's inverse formula: the
// reference the run's local radii are held to.
double geodesic_m(double lon1, double lat1, double lon2, double lat2)
{
    const double a = 6378137.0, f = 1.0 / 298.257223563, b = a * (1.0 - f);
    const double radians = std::acos(-1.0) / 180.0;
    const double u1 = std::atan((1.0 - f) * std::tan(lat1 * radians));
    const double u2 = std::atan((1.0 - f) * std::tan(lat2 * radians));
    const double l = (lon2 - lon1) * radians;
    double lambda = l, sin_sigma = 0.0, cos_sigma = 0.0, sigma = 0.0, cos2_alpha = 0.0, cos_2sm = 0.0;
    for (int k = 0; k < 100; ++k) {
        const double sin_l = std::sin(lambda), cos_l = std::cos(lambda);
        sin_sigma = std::hypot(std::cos(u2) * sin_l, std::cos(u1) * std::sin(u2) - std::sin(u1) * std::cos(u2) * cos_l);
        cos_sigma = std::sin(u1) * std::sin(u2) + std::cos(u1) * std::cos(u2) * cos_l;
        sigma = std::atan2(sin_sigma, cos_sigma);
        const double sin_alpha = std::cos(u1) * std::cos(u2) * sin_l / sin_sigma;
        cos2_alpha = 1.0 - sin_alpha * sin_alpha;
        cos_2sm = cos_sigma - 2.0 * std::sin(u1) * std::sin(u2) / cos2_alpha;
        const double c = f / 16.0 * cos2_alpha * (4.0 + f * (4.0 - 3.0 * cos2_alpha));
        const double next =
            l + (1.0 - c) * f * sin_alpha *
                    (sigma + c * sin_sigma * (cos_2sm + c * cos_sigma * (-1.0 + 2.0 * cos_2sm * cos_2sm)));
        const bool settled = std::fabs(next - lambda) < 1e-13;
        lambda = next;
        if (settled)
            break;
    }
    const double u_2 = cos2_alpha * (a * a - b * b) / (b * b);
    const double big_a = 1.0 + u_2 / 16384.0 * (4096.0 + u_2 * (-768.0 + u_2 * (320.0 - 175.0 * u_2)));
    const double big_b = u_2 / 1024.0 * (256.0 + u_2 * (-128.0 + u_2 * (74.0 - 47.0 * u_2)));
    const double delta_sigma =
        big_b * sin_sigma *
        (cos_2sm + big_b / 4.0 *
                       (cos_sigma * (-1.0 + 2.0 * cos_2sm * cos_2sm) -
                        big_b / 6.0 * cos_2sm * (-3.0 + 4.0 * sin_sigma * sin_sigma) * (-3.0 + 4.0 * cos_2sm * cos_2sm)));
    return b * big_a * (sigma - delta_sigma);
}

// Pixels of 0.0001 degree near 60 N, about 5.6 m east to west and 11.1 m north to south. The river
// runs 40 pixels east along line 0, a diagonal step, 29 south down column 41, a diagonal step and 40
// east along line 31; the mask is the whole raster.
const Geotransform lon_lat_grid = {10.0, 0.0001, 0.0, 60.0016, 0.0, -0.0001};
constexpr int lines = 32, columns = 86;

struct LineColumn {
    int line = 0;
    int column = 0;
};

std::vector<LineColumn> river_pixels()
{
    std::vector<LineColumn> river;
    for (int j = 0; j <= 40; ++j)
        river.push_back({0, j});
    for (int i = 1; i <= 30; ++i)
        river.push_back({i, 41});
    for (int j = 42; j <= 82; ++j)
        river.push_back({31, j});
    return river;
}

void write_river(const TempDir& dir)
{
    Raster<unsigned char> mask(lines, columns, 1), centerline(lines, columns, 0);
    for (const LineColumn p : river_pixels())
        centerline(p.line, p.column) = 1;
    write_gis_raster(dir.at("mask.tif"), gis_raster(mask, lon_lat_grid, "EPSG:4326"));
    write_gis_raster(dir.at("centerline.tif"), gis_raster(centerline, lon_lat_grid, "EPSG:4326"));
    dir.write("out/.keep", "");
}

// Each river pixel's geodesic distance from the start over the pixel centres before it.
std::vector<double> geodesic_chainage()
{
    const auto centre = [](LineColumn p, int k) {
        return k == 0 ? lon_lat_grid[0] + (p.column + 0.5) * lon_lat_grid[1]
                      : lon_lat_grid[3] + (p.line + 0.5) * lon_lat_grid[5];
    };
    const std::vector<LineColumn> river = river_pixels();
    std::vector<double> along{0.0};
    for (std::size_t k = 1; k < river.size(); ++k)
        along.push_back(along.back() + geodesic_m(centre(river[k - 1], 0), centre(river[k - 1], 1),
                                                  centre(river[k], 0), centre(river[k], 1)));
    return along;
}

const std::vector<std::string> river_run = {"--mask", "mask.tif", "--centerline", "centerline.tif", "--walk",
                                            "network", "--start", "0,0", "--start-altitude", "10",
                                            "--end-altitude", "11", "--output", "out/r.tif", "--quiet"};

std::vector<std::string> with(std::vector<std::string> run, const std::vector<std::string>& more)
{
    run.insert(run.end(), more.begin(), more.end());
    return run;
}

// The profile's distances, the chainage and the report's route length are metres along the
// ground, within a thousandth of the geodesic; the altitudes between the ends run in proportion to
// those metres, so the long stretch south weighs twice as much as an east one of as many pixels.
TEST(BatchGisGeographic, DistancesAlongTheChannelAreMetresOnTheGround)
{
    const TempDir dir;
    write_river(dir);
    const Outcome o = run_talvane_batch(dir, with(river_run, {"--end", "31,82", "--profile", "out/p.csv",
                                                              "--chainage", "out/c.tif", "--report", "out/r.json"}));
    ASSERT_EQ(o.exit_status, 0) << o.errors;
    const std::vector<LineColumn> river = river_pixels();
    const std::vector<double> reference = geodesic_chainage();
    const double length = reference.back();

    std::istringstream profile(dir.read("out/p.csv"));
    std::string row;
    std::getline(profile, row);
    ASSERT_EQ(row, "branch,line,column,x,y,distance,distance_m,altitude_m,gauge,gauge_name");
    const ReadBack chainage = read_gis_raster(dir.at("out/c.tif"));
    EXPECT_EQ(chainage.unit, "m");
    for (std::size_t k = 0; k < river.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(std::getline(profile, row));
        std::vector<std::string> fields;
        std::istringstream split(row);
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        ASSERT_GE(fields.size(), 8u) << row;
        EXPECT_EQ(std::stoi(fields[1]), river[k].line);
        EXPECT_EQ(std::stoi(fields[2]), river[k].column);
        const double distance_m = std::stod(fields[6]);
        EXPECT_NEAR(distance_m, reference[k], 1e-3 * reference[k]);
        EXPECT_EQ(fields[5], fields[6]) << "no pixel size of its own on such a grid";
        EXPECT_NEAR(std::stod(fields[7]), 10.0 + reference[k] / length, 0.0051);
        const double written =
            chainage.values[static_cast<std::size_t>(river[k].line) * columns + static_cast<std::size_t>(river[k].column)];
        EXPECT_NEAR(written, reference[k], 1e-3 * reference[k] + 1e-3);
    }

    const nlohmann::json report = nlohmann::json::parse(dir.read("out/r.json"));
    const nlohmann::json& network = report["network"];
    EXPECT_EQ(network["distance_unit"], "m");
    EXPECT_NEAR(network["route"]["length"].get<double>(), length, 1e-3 * length);
}

// --snap is metres: the end 3 pixels east of the river's last pixel (16.7 m) moves within 20 m,
// 3 pixels north of it (33.4 m) does not.
TEST(BatchGisGeographic, SnapIsMetres)
{
    const TempDir dir;
    write_river(dir);
    const Outcome east = run_talvane_batch(dir, with(river_run, {"--end", "31,85", "--snap", "20", "--report",
                                                                 "out/r.json"}));
    ASSERT_EQ(east.exit_status, 0) << east.errors;
    const nlohmann::json report = nlohmann::json::parse(dir.read("out/r.json"));
    const nlohmann::json& snapped = report["snapped"];
    ASSERT_EQ(snapped.size(), 1u) << snapped;
    EXPECT_NEAR(snapped[0]["distance"].get<double>(), 3 * geodesic_m(10.0, 60.0, 10.0001, 60.0), 0.01);

    const Outcome north = run_talvane_batch(dir, with(river_run, {"--end", "28,82", "--snap", "20", "--overwrite"}));
    EXPECT_EQ(north.exit_status, 1);
    EXPECT_NE(north.errors.find(" m away; --snap 33."), std::string::npos) << north.errors;
}

}  // namespace
}  // namespace talvane::test

#endif
