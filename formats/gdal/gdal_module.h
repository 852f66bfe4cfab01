// The module that holds every call into GDAL and cairo: its formats, each member defined beside
// the code it calls.
#ifndef TALVANE_FORMATS_GDAL_GDAL_MODULE_H
#define TALVANE_FORMATS_GDAL_GDAL_MODULE_H

#include "gdal_formats.h"

namespace talvane::gdal {

class Formats final : public GdalFormats {
public:
    // band_file.cpp
    std::unique_ptr<GdalBandSource> open_band(const std::string& path, int band,
                                              const CountedValues& values) const override;
    Georeference raster_grid(const std::string& path) const override;
    // vector_layers.cpp
    bool is_vector_file(const std::string& path) const override;
    std::unique_ptr<LineSource> burn_layers(const std::string& path, const Georeference& grid,
                                            LayerGeometry geometry) const override;
    Georeference grid_over_layers(const std::string& path, double pixel_size) const override;
    std::vector<PointOnGrid> read_points(const std::string& path, const std::string& field,
                                         const Georeference& grid) const override;
    void write_line_layer(const std::string& path, const std::string& driver, const std::string& crs_wkt,
                          const std::vector<NamedLine>& lines, const std::string& shown_name) const override;
    // coordinates.cpp
    std::optional<std::string> georeference_difference(const Georeference& a, const std::string& a_path,
                                                       const Georeference& b,
                                                       const std::string& b_path) const override;
    PixelIndex pixel_containing(const Georeference& raster, const std::string& raster_path, MapPoint point,
                                const std::string& point_crs) const override;
    std::optional<MapPoint> point_in_crs(const Georeference& raster, MapPoint point,
                                         const std::string& crs) const override;
    std::optional<GeographicEllipsoid> geographic_ellipsoid(const std::string& crs_wkt) const override;
    // raster_writing.cpp
    GdalWriters writers() const override;
    std::vector<std::string> dataset_files(const std::string& path) const override;
    // dem_reading.cpp
    DemReading check_dem(const std::string& path, int band, const Georeference& grid) const override;
    DemReading read_dem(const std::string& path, int band, const Georeference& grid, float* out) const override;
    void hillshade(const float* dem, const Georeference& grid, std::uint8_t* shade) const override;
    // picture_text.cpp
    std::optional<TextImage> draw_text(const std::string& text, double size_px) const override;
    std::vector<std::string> take_warnings() const override;
};

}  // namespace talvane::gdal

#endif
