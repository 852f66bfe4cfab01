// A DEM read onto the mask's grid through GDAL: as it lies, resampled from another grid and from
// another coordinate system, its nodata as NaN, and what cannot be brought onto the grid.
#include <gtest/gtest.h>

#include <cmath>

#include "dem_reading.h"
#include "gis_files.h"
#include "process.h"

namespace talvane::test {
namespace {

constexpr Geotransform utm_grid = {500000.0, 10.0, 0.0, 5000000.0, 0.0, -10.0};

// A plane in map coordinates, which bilinear resampling gives back exactly.
double plane(double x, double y)
{
    return 100.0 + 0.002 * (x - 500000.0) - 0.001 * (y - 5000000.0);
}

GisRaster plane_dem(int lines, int columns, const Geotransform& g, const std::string& crs)
{
    GisRaster r{lines, columns, "Float32", {{}}, -9999.0, g, crs};
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < columns; ++j)
            r.bands[0].push_back(plane(g[0] + (j + 0.5) * g[1], g[3] + (i + 0.5) * g[5]));
    return r;
}

Georeference mask_grid(int lines, int columns)
{
    return {lines, columns, utm_grid, crs_wkt("EPSG:32631")};
}

TEST(DemReading, OnTheMasksGridAsItLiesWithItsHoles)
{
    const TempDir dir;
    GisRaster dem = plane_dem(6, 8, utm_grid, "EPSG:32631");
    dem.bands[0][9] = -9999.0;
    write_gis_raster(dir.at("dem.tif"), dem);
    const DemOnGrid read = read_dem(dir.at("dem.tif"), 1, mask_grid(6, 8));
    EXPECT_FALSE(read.reading.resampled_because);
    for (std::size_t k = 0; k < dem.bands[0].size(); ++k) {
        if (k == 9)
            EXPECT_TRUE(std::isnan(read.metres.cells()[k]));
        else
            EXPECT_EQ(read.metres.cells()[k], static_cast<float>(dem.bands[0][k])) << "pixel " << k;
    }
}

// Heights kept as whole centimetres above a datum, as scaled integers: metres once read, on the
// mask's grid and resampled alike; its nodata never scaled.
TEST(DemReading, ScaledIntegersReadInMetres)
{
    const TempDir dir;
    for (const bool resampled : {false, true}) {
        SCOPED_TRACE(resampled ? "resampled" : "as it lies");
        const Geotransform g = resampled ? Geotransform{499990.0, 10.0, 0.0, 5000010.0, 0.0, -10.0} : utm_grid;
        GisRaster dem = resampled ? plane_dem(8, 10, g, "EPSG:32631") : plane_dem(6, 8, g, "EPSG:32631");
        dem.type = "Int32";
        for (double& v : dem.bands[0])
            v = std::round((v - 50.0) * 100.0);
        dem.bands[0][static_cast<std::size_t>(dem.columns + 1)] = -32768.0;  // line 1, column 1
        dem.nodata = -32768.0;
        dem.scale = 0.01;
        dem.offset = 50.0;
        write_gis_raster(dir.at("cm.tif"), dem);
        const DemOnGrid read = read_dem(dir.at("cm.tif"), 1, mask_grid(6, 8));
        EXPECT_EQ(read.reading.resampled_because.has_value(), resampled);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 8; ++j) {
                if (!resampled && i == 1 && j == 1) {
                    EXPECT_TRUE(std::isnan(read.metres(i, j)));
                    continue;
                }
                if (resampled && i <= 2 && j <= 2)
                    continue;  // beside the hole
                EXPECT_NEAR(read.metres(i, j), plane(utm_grid[0] + (j + 0.5) * 10.0, utm_grid[3] - (i + 0.5) * 10.0),
                            0.006)
                    << i << "," << j;
            }
    }
}

// A DEM whose band says its heights are in feet, as a vertical system in US survey feet makes
// GDAL say: metres once read.
TEST(DemReading, HeightsInFeetReadInMetres)
{
    const TempDir dir;
    for (const auto& [unit, metres] : {std::pair{"ft", 0.3048}, std::pair{"US survey foot", 1200.0 / 3937.0},
                                       std::pair{"metre", 1.0}}) {
        SCOPED_TRACE(unit);
        GisRaster dem = plane_dem(6, 8, utm_grid, "EPSG:32631");
        dem.unit = unit;
        write_gis_raster(dir.at("dem.tif"), dem);
        const DemOnGrid read = read_dem(dir.at("dem.tif"), 1, mask_grid(6, 8));
        for (std::size_t k = 0; k < dem.bands[0].size(); ++k)
            EXPECT_FLOAT_EQ(read.metres.cells()[k], static_cast<float>(static_cast<float>(dem.bands[0][k]) * metres));
    }
}

// The plane at the centres of a DEM's pixels in longitude and latitude around the mask.
GisRaster geographic_plane_dem()
{
    const auto [lon, lat] = transformed(utm_grid[0], utm_grid[3], "EPSG:32631", "EPSG:4326");
    const Geotransform g{lon - 0.0005, 0.00005, 0.0, lat + 0.0005, 0.0, -0.00005};
    GisRaster r{40, 40, "Float32", {{}}, -9999.0, g, "EPSG:4326"};
    for (int i = 0; i < r.lines; ++i)
        for (int j = 0; j < r.columns; ++j) {
            const auto [x, y] = transformed(g[0] + (j + 0.5) * g[1], g[3] + (i + 0.5) * g[5], "EPSG:4326", "EPSG:32631");
            r.bands[0].push_back(plane(x, y));
        }
    return r;
}

TEST(DemReading, ResampledFromAnotherGridOrCoordinateSystem)
{
    const TempDir dir;
    struct Case {
        const char* name;
        GisRaster dem;
    };
    // Coarser and shifted by a third of a pixel; then in longitude and latitude, where the plane
    // bends a little between the DEM's pixels.
    const Case cases[] = {
        {"coarser, shifted", plane_dem(30, 40, {499880.0, 13.0, 0.0, 5000120.0, 0.0, -13.0}, "EPSG:32631")},
        {"geographic", geographic_plane_dem()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.at(std::string(c.name) + ".tif");
        write_gis_raster(path, c.dem);
        const DemOnGrid read = read_dem(path, 1, mask_grid(6, 8));
        EXPECT_TRUE(read.reading.resampled_because);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 8; ++j)
                EXPECT_NEAR(read.metres(i, j), plane(utm_grid[0] + (j + 0.5) * 10.0, utm_grid[3] - (i + 0.5) * 10.0), 2e-3)
                    << i << "," << j;
    }
}

TEST(DemReading, RefusedWhenItCannotBeBroughtOntoTheGrid)
{
    const TempDir dir;
    write_gis_raster(dir.at("bare.tif"), GisRaster{4, 5, "Float32", {std::vector<double>(20, 1.0)}, {}, {}, ""});
    write_gis_raster(dir.at("placed.tif"), plane_dem(4, 5, utm_grid, "EPSG:32631"));
    struct Case {
        const char* name;
        std::string path;
        int band;
        Georeference grid;
        const char* message;
    };
    const Case cases[] = {
        {"no georeferencing", dir.at("bare.tif"), 1, mask_grid(4, 5), "has no georeferencing"},
        {"another size on a bare grid", dir.at("bare.tif"), 1, {6, 5, {}, ""}, "is 4 lines by 5 columns, the mask 6 by 5"},
        {"no such band", dir.at("placed.tif"), 2, mask_grid(4, 5), "has no band 2: it has 1 band"},
        {"no such file", dir.at("missing.tif"), 1, mask_grid(4, 5), "cannot open the DEM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(thrown_message([&] { read_dem(c.path, c.band, c.grid); }).find(c.message), std::string::npos)
            << thrown_message([&] { read_dem(c.path, c.band, c.grid); });
    }
}

}  // namespace
}  // namespace talvane::test
