// The GIS formats as GDAL's module serves them: the one interface between the program and the
// module that holds every call into GDAL (and into cairo, which draws the quicklook's text), so
// that a run that reads and writes only raw rasters never loads their libraries. The module hands it out through one entry point, talvane_gdal_formats.
#ifndef TALVANE_FORMATS_GDAL_FORMATS_H
#define TALVANE_FORMATS_GDAL_FORMATS_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "counted_values.h"
#include "gdal_sink.h"
#include "georeference.h"
#include "line_layers.h"
#include "line_stream.h"
#include "dem_reading.h"

namespace talvane {

// Raised with every change to the classes below, or to the types they take: a module built for
// another version of them is refused, not called.
inline constexpr int gdal_formats_version = 9;

// One band of a raster GDAL reads, as flags (see GdalLineSource).
class GdalBandSource : public LineSource {
public:
    virtual const Georeference& georeference() const = 0;
    virtual std::optional<long long> nodata() const = 0;
};

// Output rasters of T values (see plan_gdal_output and create_gdal_sink).
template <class T>
class GdalWriter {
public:
    virtual GdalOutputPlan plan(const std::string& path, const Georeference& grid, double nodata,
                                const GdalOutputOptions& options) const = 0;
    virtual std::unique_ptr<LineSink<T>> create(const std::string& path, const Georeference& grid, double nodata,
                                                const GdalOutputOptions& options) const = 0;

protected:
    ~GdalWriter() = default;
};

// A line of text as drawn: how much of each pixel it covers, 0 to 255, line after line.
struct TextImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
};

using GdalWriters = std::tuple<const GdalWriter<std::int32_t>&, const GdalWriter<float>&, const GdalWriter<double>&>;

// Each member does what the function of the formats layer of the same name says, and throws as it does.
class GdalFormats {
public:
    virtual std::unique_ptr<GdalBandSource> open_band(const std::string& path, int band,
                                                      const CountedValues& values) const = 0;
    virtual bool is_vector_file(const std::string& path) const = 0;
    virtual Georeference raster_grid(const std::string& path) const = 0;
    virtual std::unique_ptr<LineSource> burn_layers(const std::string& path, const Georeference& grid,
                                                    LayerGeometry geometry) const = 0;
    virtual Georeference grid_over_layers(const std::string& path, double pixel_size) const = 0;
    virtual std::vector<PointOnGrid> read_points(const std::string& path, const std::string& field,
                                                 const Georeference& grid) const = 0;
    virtual std::optional<std::string> georeference_difference(const Georeference& a, const std::string& a_path,
                                                               const Georeference& b,
                                                               const std::string& b_path) const = 0;
    virtual PixelIndex pixel_containing(const Georeference& raster, const std::string& raster_path, MapPoint point,
                                        const std::string& point_crs) const = 0;
    virtual std::optional<MapPoint> point_in_crs(const Georeference& raster, MapPoint point,
                                                 const std::string& crs) const = 0;
    virtual std::optional<GeographicEllipsoid> geographic_ellipsoid(const std::string& crs_wkt) const = 0;
    virtual GdalWriters writers() const = 0;
    virtual std::vector<std::string> dataset_files(const std::string& path) const = 0;
    virtual void write_line_layer(const std::string& path, const std::string& driver, const std::string& crs_wkt,
                                  const std::vector<NamedLine>& lines, const std::string& shown_name) const = 0;
    virtual DemReading check_dem(const std::string& path, int band, const Georeference& grid) const = 0;
    // out: grid.lines * grid.columns values.
    virtual DemReading read_dem(const std::string& path, int band, const Georeference& grid, float* out) const = 0;
    // dem and shade: grid.lines * grid.columns values each.
    virtual void hillshade(const float* dem, const Georeference& grid, std::uint8_t* shade) const = 0;
    // text in a sans-serif face size_px pixels high; none from a module built without cairo.
    virtual std::optional<TextImage> draw_text(const std::string& text, double size_px) const = 0;
    // GDAL's warnings since the last call, on any thread, each with the file it was about where
    // known ("'r.tif': GDAL: ..."), for the run to tell as its own.
    virtual std::vector<std::string> take_warnings() const = 0;

protected:
    ~GdalFormats() = default;
};

}  // namespace talvane

// The module's entry point, the one name it exports: its formats when it was built for
// interface_version, null otherwise.
extern "C" [[gnu::visibility("default")]] const talvane::GdalFormats* talvane_gdal_formats(int interface_version);

#endif
