// GIS rasters written and read back through GDAL itself, for the tests of GIS input and output.
#ifndef TALVANE_TEST_GIS_FILES_H
#define TALVANE_TEST_GIS_FILES_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "grids.h"

namespace talvane::test {

using Geotransform = std::array<double, 6>;

// A raster of one or more bands of one GDAL type ("Byte", "Int16", "Float32", ...), each band's
// values line after line.
struct GisRaster {
    int lines = 0;
    int columns = 0;
    std::string type = "Byte";
    std::vector<std::vector<double>> bands;
    std::optional<double> nodata;
    std::optional<Geotransform> geotransform;
    std::string crs;  // any definition GDAL understands, such as "EPSG:32631"; empty: none
    std::optional<double> scale = {};  // of every band; none: not set
    std::optional<double> offset = {};
    std::string unit = {};  // of every band; empty: not set
};

// One band: the grid's bytes as values.
GisRaster gis_raster(const Raster<unsigned char>& grid, std::optional<Geotransform> geotransform = {},
                     const std::string& crs = {});

// Writes a GeoTIFF, or another format by driver name; creation_options NAME=VALUE.
void write_gis_raster(const std::string& path, const GisRaster& raster,
                      const std::vector<std::string>& creation_options = {}, const std::string& driver = "GTiff");

// A layer of points, each with an altitude_m field, in a vector format by driver name ("ESRI
// Shapefile" writes its .shx, .dbf and .prj beside it).
struct GisPoint {
    double x = 0.0;
    double y = 0.0;
    double altitude_m = 0.0;
};
void write_point_layer(const std::string& path, const std::vector<GisPoint>& points, const std::string& crs,
                       const std::string& driver);

// Layers of points and lines in a vector format by driver name, each feature a point when it has
// one vertex and a line otherwise; geometry_type declares the layer's ("LineString", "Point", or
// "Unknown" for any).
struct GisLayer {
    std::string name;
    std::string geometry_type = "LineString";
    std::vector<std::vector<std::array<double, 2>>> features;
    std::vector<std::string> wkt_features = {};  // more, as WKT: curves, polygons
};
void write_vector_layers(const std::string& path, const std::vector<GisLayer>& layers, const std::string& crs,
                         const std::string& driver = "GPKG");

// Overwrites the middle of the first tile's or strip's data of the GeoTIFF at path with bytes no
// compression decodes.
void damage_first_block(const std::string& path);

// The points of every line feature of every layer of a vector file, x and y, in the file's order.
std::vector<std::vector<std::array<double, 2>>> read_lines(const std::string& path);

// A file as GDAL reads it back: its driver, a band's values and how it is stored.
struct ReadBack {
    std::string driver;
    int lines = 0;
    int columns = 0;
    int bands = 0;
    std::string type;
    std::vector<double> values;
    std::optional<double> nodata;
    std::optional<Geotransform> geotransform;
    std::string crs_wkt;
    int block_lines = 0;
    int block_columns = 0;
    int overviews = 0;
    std::map<std::string, std::string> image_structure;  // COMPRESSION, PREDICTOR, LAYOUT, ...
    std::string unit;         // the band's
    std::string description;  // the band's
    std::optional<double> scale;  // none: not set
    std::optional<double> offset;
};
// Fails the test when GDAL cannot open the file.
ReadBack read_gis_raster(const std::string& path, int band = 1);
// A window of the first band's values, line after line, without reading the rest.
std::vector<double> read_gis_window(const std::string& path, int first_line, int first_column, int lines, int columns);

// The blocks of the first band, and those the file holds (not empty, as a sparse GeoTIFF's
// missing tiles are).
struct BlockCount {
    int blocks = 0;
    int stored = 0;
};
BlockCount count_blocks(const std::string& path);

// A VRT mosaic of rasters placed by their geotransforms, as gdalbuildvrt makes it.
void write_mosaic(const std::string& path, const std::vector<std::string>& tiles);

// A picture as GDAL reads it back: red, green, blue and alpha, 0 to 255, and the georeferencing
// of its world file in bands[0].
struct Picture {
    ReadBack bands[4];
    int lines() const { return bands[0].lines; }
    int columns() const { return bands[0].columns; }
    int at(int band, int i, int j) const
    {
        return static_cast<int>(bands[band].values[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns()) +
                                                   static_cast<std::size_t>(j)]);
    }
    std::array<std::uint8_t, 3> colour(int i, int j) const
    {
        return {static_cast<std::uint8_t>(at(0, i, j)), static_cast<std::uint8_t>(at(1, i, j)),
                static_cast<std::uint8_t>(at(2, i, j))};
    }
    bool opaque(int i, int j) const { return at(3, i, j) == 255; }
};
// Fails the test unless the file is a PNG of four bands.
Picture read_picture(const std::string& path);

// The coordinate system as WKT, from any definition GDAL understands.
std::string crs_wkt(const std::string& definition);
bool same_crs(const std::string& wkt, const std::string& definition);
// A point from one coordinate system to another, x (or longitude) first in both.
std::array<double, 2> transformed(double x, double y, const std::string& from, const std::string& to);

// What the action throws, or "(no error)".
std::string thrown_message(const std::function<void()>& action);

}  // namespace talvane::test

#endif
