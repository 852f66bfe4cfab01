// Vector files (GeoPackage, Shapefile, GeoJSON, anything GDAL's vector drivers read): a centerline
// drawn as lines or a mask drawn as polygons, burned onto a raster's grid strip by strip so that
// it is read as a raster is, the grid over their extent, and gauges drawn as points.
#ifndef TALVANE_FORMATS_LINE_LAYERS_H
#define TALVANE_FORMATS_LINE_LAYERS_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "georeference.h"
#include "line_stream.h"

namespace talvane {

// Whether GDAL opens the file as vector data with a layer and no raster band.
bool is_vector_file(const std::string& path);

enum class LayerGeometry {
    lines,     // a centerline
    polygons,  // a river mask
};

class BurnedLayers : public LineSource {
public:
    // Every layer of the file at path, on grid (which needs a geotransform); features in another
    // coordinate system are reprojected to the grid's. Throws FileError naming the file when GDAL
    // cannot open it, InputError when the grid has no geotransform or a layer holds another
    // geometry.
    BurnedLayers(const std::string& path, const Georeference& grid, LayerGeometry geometry);
    ~BurnedLayers() override;
    BurnedLayers(const BurnedLayers&) = delete;
    BurnedLayers& operator=(const BurnedLayers&) = delete;

    int lines() const override;
    int columns() const override;
    int preferred_strip_lines() const override;
    // 1 on every pixel a line passes through or whose centre lies inside a polygon, 0 elsewhere.
    void read(int first_line, int line_count, std::uint8_t* out) override;

private:
    std::unique_ptr<LineSource> burned_;
};

// The grid of square pixels of pixel_size (map units, above 0) over the extent of every layer of
// the file at path, from its upper left corner, in the first layer's coordinate system that has
// one. Throws FileError when GDAL cannot open the file, InputError when it holds no feature or the
// grid would pass 2147483647 lines or columns.
Georeference grid_over_layers(const std::string& path, double pixel_size);

struct PointOnGrid {
    MapPoint at;         // in the grid's coordinate system
    double value = 0.0;  // of the field asked for
    long long feature = 0;
    std::string name;    // of its name (or else station) field; empty without one
};

// Every point of every layer of the file at path with its field's value and its name, reprojected
// to grid's coordinate system. Throws FileError naming the file when GDAL cannot open it, InputError naming
// the file and the feature for a layer without the field, a feature that is not a point or
// without a value.
std::vector<PointOnGrid> read_points(const std::string& path, const std::string& field, const Georeference& grid);

// GDAL's vector driver for a line layer written as named: GPKG for .gpkg, GeoJSON for .geojson
// and .json, ESRI Shapefile for .shp (which writes .shx, .dbf and, with a coordinate system,
// .prj beside it); none for any other name.
std::optional<std::string> line_layer_driver(const std::string& path);

struct NamedLine {
    std::string name;
    std::vector<MapPoint> points;
};

// A layer "centerline" of one line feature per line, its name in a field "name", in the
// coordinate system crs_wkt (none when empty), at path with the driver line_layer_driver names;
// over whatever lies there. Throws FileError naming shown_name (empty: path) when GDAL cannot
// write it.
void write_line_layer(const std::string& path, const std::string& crs_wkt, const std::vector<NamedLine>& lines,
                      const std::string& shown_name = {});

}  // namespace talvane

#endif
