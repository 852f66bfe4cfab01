/*
 * Writes a generated river's mask and centerline as two GeoTIFFs in lockstep, reusing one tile
 * buffer for each. It goes through the tile columns from left to right, asks the river which lines
 * it covers there, and writes only the tiles that span meets. Failures are thrown as exceptions,
 * including those that surface only when the files are closed.
 */
#include "gis_long_river.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

namespace talvane::test {

namespace {

GDALDatasetUniquePtr create_tiled(const std::string& path, const LongRiver& river, int tile_side)
{
    GDALAllRegister();
    GDALDriver* const driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    const std::string side = std::to_string(tile_side);
    CPLStringList options;
    // SPARSE_OK leaves unwritten tiles out of the file, and BIGTIFF lifts classic TIFF's 4 GiB
    // limit. TIFF requires tile sides that are multiples of 16.
    for (const std::string& option : std::vector<std::string>{"TILED=YES", "SPARSE_OK=TRUE", "COMPRESS=DEFLATE", "BIGTIFF=YES",
                                     "BLOCKXSIZE=" + side, "BLOCKYSIZE=" + side})
        options.AddString(option.c_str());
    GDALDatasetUniquePtr dataset(
        driver == nullptr ? nullptr : driver->Create(path.c_str(), river.columns(), river.lines(), 1, GDT_Byte, options.List()));
    if (!dataset)
        throw std::runtime_error("cannot create " + path + ": " + CPLGetLastErrorMsg());
    std::array<double, 6> grid = {3000000.0, 10.0, 0.0, 4000000.0, 0.0, -10.0};
    dataset->SetGeoTransform(grid.data());
    OGRSpatialReference crs;
    crs.importFromEPSG(3035);
    dataset->SetSpatialRef(&crs);
    return dataset;
}

}  // namespace

void write_long_river(const LongRiver& river, const std::string& mask_path, const std::string& centerline_path,
                      int tile_side)
{
    GDALDatasetUniquePtr mask = create_tiled(mask_path, river, tile_side);
    GDALDatasetUniquePtr centerline = create_tiled(centerline_path, river, tile_side);
    const auto side = static_cast<std::size_t>(tile_side);
    // Full tiles even at the edges, because WriteBlock reads a whole block.
    std::vector<unsigned char> mask_tile(side * side), centerline_tile(side * side);
    for (int first_column = 0; first_column < river.columns(); first_column += tile_side) {
        const int columns = std::min(tile_side, river.columns() - first_column);
        const auto [first, last] = river.lines_over(first_column, columns);
        for (int tile_line = first / tile_side; tile_line <= last / tile_side; ++tile_line) {
            const int first_line = tile_line * tile_side;
            const int lines = std::min(tile_side, river.lines() - first_line);
            river.window(first_line, lines, first_column, columns, side, mask_tile.data(), centerline_tile.data());
            for (const auto& [dataset, tile, path] : {std::tuple{mask.get(), &mask_tile, &mask_path},
                                                      std::tuple{centerline.get(), &centerline_tile, &centerline_path}})
                if (dataset->GetRasterBand(1)->WriteBlock(first_column / tile_side, tile_line, tile->data()) != CE_None)
                    throw std::runtime_error("cannot write " + *path + ": " + CPLGetLastErrorMsg());
        }
    }
    for (const auto& [dataset, path] : {std::pair{&mask, &mask_path}, std::pair{&centerline, &centerline_path}}) {
        // Cached tiles may reach the disk only now, and closing through reset() returns no status.
        // Clearing the error state first means that an error found afterwards belongs to this
        // file.
        CPLErrorReset();
        const bool flushed = (*dataset)->GetRasterBand(1)->FlushCache(false) == CE_None;
        dataset->reset();
        if (!flushed || CPLGetLastErrorType() == CE_Failure)
            throw std::runtime_error("cannot write " + *path + ": " + CPLGetLastErrorMsg());
    }
}

}  // namespace talvane::test
