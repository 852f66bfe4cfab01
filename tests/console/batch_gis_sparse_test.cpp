// talvane-batch on rivers kept as large GIS rasters are: tiled GeoTIFFs that leave their empty
// tiles out, mosaics of such files, boxes far larger than their river. Read block by block and
// written the same way, they give the result of the same river in files that hold every tile.
#ifdef TALVANE_BATCH_BINARY

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "gis_files.h"
#include "gis_long_river.h"
#include "river_generator.h"
#include "talvane_batch.h"

namespace talvane::test {
namespace {

constexpr Geotransform long_river_grid = {3000000.0, 10.0, 0.0, 4000000.0, 0.0, -10.0};
const std::vector<std::string> tiles_of_64 = {"TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The river's window as a GIS raster placed on its grid.
GisRaster window_of(const LongRiver& river, int first_line, int first_column, int lines, int columns, bool mask)
{
    Raster<unsigned char> mask_bytes(lines, columns), centerline_bytes(lines, columns);
    river.window(first_line, lines, first_column, columns, static_cast<std::size_t>(columns), mask_bytes.cells().data(),
                 centerline_bytes.cells().data());
    Geotransform grid = long_river_grid;
    grid[0] += first_column * grid[1];
    grid[3] += first_line * grid[5];
    return gis_raster(mask ? mask_bytes : centerline_bytes, grid, "EPSG:3035");
}

std::vector<std::string> run_over(const LongRiver& river, const std::string& mask, const std::string& centerline)
{
    return {"--mask", mask, "--centerline", centerline, "--start", std::to_string(river.centre(0)) + ",0", "--end",
            std::to_string(river.centre(river.columns() - 1)) + "," + std::to_string(river.columns() - 1),
            "--start-altitude", "120", "--end-altitude", "121.5", "--quiet"};
}

// The blocks of 64 x 64 pixels that hold a value.
int valued_blocks(const ReadBack& r)
{
    int valued = 0;
    for (int line = 0; line < r.lines; line += 64)
        for (int column = 0; column < r.columns; column += 64) {
            bool any = false;
            for (int i = line; i < std::min(r.lines, line + 64); ++i)
                for (int j = column; j < std::min(r.columns, column + 64); ++j)
                    any = any || !std::isnan(r.values[static_cast<std::size_t>(i) * static_cast<std::size_t>(r.columns) +
                                                      static_cast<std::size_t>(j)]);
            valued += any ? 1 : 0;
        }
    return valued;
}

std::vector<double> nan_as_zero(std::vector<double> values)
{
    for (double& v : values)
        v = std::isnan(v) ? -1e300 : v;
    return values;
}

// The same river, its tiles of 64 pixels crossed at every angle: in files that hold every tile, in
// sparse files that leave the empty ones out (three rows of five), and in a mosaic of four pieces
// cut off the tiles' borders, one of them holding nothing and one left out of it. The result and
// the chainage of the sparse runs, read back, equal the dense run's, and hold only the tiles with
// a value.
TEST(SparseGis, TiledFilesLeavingOutEmptyTilesGiveTheDenseResult)
{
    const TempDir dir;
    const LongRiver river(300, 1500, 4, 3);
    write_long_river(river, dir.at("mask.tif"), dir.at("centerline.tif"), 64);
    const int top = river.lines_over(0, 1500).first;
    for (const bool mask : {true, false}) {
        const std::string name = mask ? "mask" : "centerline";
        write_gis_raster(dir.at("dense_" + name + ".tif"), window_of(river, 0, 0, 300, 1500, mask), tiles_of_64);
        // Cut above the river's first line and at column 750; the upper right piece left out.
        std::vector<std::string> pieces;
        for (const auto [line, column, lines, columns] :
             {std::array{0, 0, top, 750}, {top, 0, 300 - top, 750}, {top, 750, 300 - top, 750}}) {
            pieces.push_back(dir.at(name + "_" + std::to_string(line) + "_" + std::to_string(column) + ".tif"));
            write_gis_raster(pieces.back(), window_of(river, line, column, lines, columns, mask),
                             joined(tiles_of_64, {"SPARSE_OK=TRUE"}));
        }
        write_mosaic(dir.at(name + ".vrt"), pieces);
    }
    const BlockCount input = count_blocks(dir.at("mask.tif"));
    ASSERT_EQ(input.blocks, 5 * 24);
    EXPECT_LT(input.stored, 3 * 24) << "the first and last rows of tiles hold nothing";
    dir.write("out/.keep", "");

    const auto run = [&](const std::string& mask, const std::string& centerline, const std::string& out,
                         const std::vector<std::string>& extra) {
        const Outcome o = run_talvane_batch(
            dir, joined(run_over(river, mask, centerline),
                        joined({"--output", "out/" + out + ".tif", "--chainage", "out/" + out + "_chainage.tif"},
                               joined(extra, {"--co", "BLOCKXSIZE=64", "--co", "BLOCKYSIZE=64"}))));
        EXPECT_EQ(o.exit_status, 0) << o.errors;
        EXPECT_EQ(o.errors, "");
    };
    run("dense_mask.tif", "dense_centerline.tif", "dense", {"--co", "SPARSE_OK=FALSE"});
    run("mask.tif", "centerline.tif", "sparse", {});
    run("mask.vrt", "centerline.vrt", "mosaic", {});

    for (const char* output : {"", "_chainage"}) {
        SCOPED_TRACE(std::string("result") + output);
        const ReadBack dense = read_gis_raster(dir.at(std::string("out/dense") + output + ".tif"));
        EXPECT_EQ(count_blocks(dir.at(std::string("out/dense") + output + ".tif")).stored, 5 * 24);
        const int valued = valued_blocks(dense);
        EXPECT_LT(valued, 3 * 24);
        for (const char* sparse : {"sparse", "mosaic"}) {
            SCOPED_TRACE(sparse);
            const std::string path = dir.at(std::string("out/") + sparse + output + ".tif");
            const ReadBack r = read_gis_raster(path);
            EXPECT_EQ(nan_as_zero(r.values), nan_as_zero(dense.values));
            EXPECT_EQ(r.geotransform, dense.geotransform);
            EXPECT_EQ(count_blocks(path).stored, valued);
        }
    }
}

// A GIS chainage and result written beside the fill on threads of their own, a strip taken once
// it and every strip above it are final, are the files written after the fill, to the byte.
TEST(SparseGis, FilesTakenInOrderBesideTheFillAreThoseWrittenAfterIt)
{
    const TempDir dir;
    const LongRiver river(300, 1500, 4, 3);
    for (const bool mask : {true, false})
        write_gis_raster(dir.at(mask ? "mask.tif" : "centerline.tif"), window_of(river, 0, 0, 300, 1500, mask),
                         tiles_of_64);
    dir.write("out/.keep", "");
    for (const auto& [result, chainage] : {std::pair{"r.tif", "c.tif"}, {"r.raw", "c.tif"}, {"r.tif", "c.raw"}}) {
        SCOPED_TRACE(std::string(result) + " and " + chainage);
        std::vector<std::string> files[2];
        for (const char* threads : {"1", "4"}) {
            // Strips of 64 lines where the result takes GIS options; else the chainage's of 256
            // beside the raw result's of one line.
            const std::vector<std::string> blocks =
                result[2] == 't' ? std::vector<std::string>{"--co", "BLOCKXSIZE=64", "--co", "BLOCKYSIZE=64"}
                                 : std::vector<std::string>{};
            const Outcome o = run_talvane_batch(
                dir, joined(run_over(river, "mask.tif", "centerline.tif"),
                            joined({"--output", std::string("out/") + result, "--chainage",
                                    std::string("out/") + chainage, "--threads", threads, "--overwrite"},
                                   blocks)));
            ASSERT_EQ(o.exit_status, 0) << o.errors;
            files[threads[0] == '1' ? 0 : 1] = {dir.read(std::string("out/") + result),
                                                dir.read(std::string("out/") + chainage)};
        }
        EXPECT_TRUE(files[0] == files[1]);
    }
}

// A thin river across a box of 70,000 x 70,000 pixels, beyond 2^32 of them: read in the tiles it
// crosses, walked end to end and filled, its result written in those tiles alone.
TEST(SparseGis, ABoxPastFourGigapixelsIsReadAndWrittenInTheRiversTiles)
{
    const TempDir dir;
    const LongRiver river(70000, 70000, 2, 11);
    write_long_river(river, dir.at("mask.tif"), dir.at("centerline.tif"), 512);
    const BlockCount input = count_blocks(dir.at("mask.tif"));
    dir.write("out/.keep", "");
    std::vector<std::string> arguments = run_over(river, "mask.tif", "centerline.tif");
    arguments[arguments.size() - 2] = "819.99";  // walked a centimetre a column
    const Outcome o = run_talvane_batch(dir, joined(arguments, {"--walk", "chain", "--output", "out/res.tif", "--ot",
                                                                "Int32", "--report", "out/report.json", "--co",
                                                                "BLOCKXSIZE=512", "--co", "BLOCKYSIZE=512"}));
    ASSERT_EQ(o.exit_status, 0) << o.errors;
    EXPECT_EQ(o.errors, "");
    const nlohmann::json report = nlohmann::json::parse(dir.read("out/report.json"));
    EXPECT_EQ(report["raster"]["lines"], 70000);
    EXPECT_EQ(report["raster"]["columns"], 70000);
    EXPECT_EQ(report["path_length"], 70000);
    EXPECT_EQ(report["river_pixels_without_value"]["count"], 0);
    const BlockCount output = count_blocks(dir.at("out/res.tif"));
    EXPECT_EQ(output.blocks, 137 * 137);
    EXPECT_EQ(output.stored, input.stored);

    // Along the centerline, a centimetre a column from one end to the other (each step rounded down
    // to the centimetre); nothing off the river.
    for (const int column : {0, 1, 4095, 4096, 34999, 65536, 69999}) {
        const int line = river.centre(column);
        const std::vector<double> across = read_gis_window(dir.at("out/res.tif"), line - 4, column, 9, 1);
        EXPECT_NEAR(across[4], 12000 + column, 1) << "column " << column;
        EXPECT_EQ(across[0], -99999) << "column " << column;
        EXPECT_EQ(across[8], -99999) << "column " << column;
    }
    EXPECT_EQ(read_gis_window(dir.at("out/res.tif"), 69990, 0, 10, 10), std::vector<double>(100, -99999));
}

}  // namespace
}  // namespace talvane::test

#endif
