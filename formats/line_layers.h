// Vector files (GeoPackage, Shapefile, GeoJSON, anything GDAL's vector drivers read): a centerline
// drawn as lines, burned onto a raster's grid strip by strip so that it is read as a centerline
// raster is, and gauges drawn as points.
#ifndef TALVANE_FORMATS_LINE_LAYERS_H
#define TALVANE_FORMATS_LINE_LAYERS_H

#include <memory>
#include <string>
#include <vector>

#include "georeference.h"
#include "line_stream.h"

namespace talvane {

// Whether GDAL opens the file as vector data with a layer and no raster band.
bool is_vector_file(const std::string& path);

class BurnedLines : public LineSource {
public:
    // Every layer of the file at path, on grid (which needs a geotransform); features in another
    // coordinate system are reprojected to the grid's. Throws FileError naming the file when GDAL
    // cannot open it, InputError when the grid has no geotransform.
    BurnedLines(const std::string& path, const Georeference& grid);
    ~BurnedLines() override;
    BurnedLines(const BurnedLines&) = delete;
    BurnedLines& operator=(const BurnedLines&) = delete;

    int lines() const override;
    int columns() const override;
    int preferred_strip_lines() const override;
    // 1 on every pixel a line passes through, 0 elsewhere.
    void read(int first_line, int line_count, std::uint8_t* out) override;

private:
    std::unique_ptr<LineSource> burned_;
};

struct PointOnGrid {
    MapPoint at;         // in the grid's coordinate system
    double value = 0.0;  // of the field asked for
    long long feature = 0;
};

// Every point of every layer of the file at path with its field's value, reprojected to grid's
// coordinate system. Throws FileError naming the file when GDAL cannot open it, InputError naming
// the file and the feature for a layer without the field, a feature that is not a point or
// without a value.
std::vector<PointOnGrid> read_points(const std::string& path, const std::string& field, const Georeference& grid);

}  // namespace talvane

#endif
