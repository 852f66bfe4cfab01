// The entry points of the formats layer that need GDAL: each hands its call to GDAL's module,
// loaded by the first of them that a run calls.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "dem_reading.h"
#include "gdal_availability.h"
#include "gdal_formats.h"
#include "gdal_sink.h"
#include "gdal_source.h"
#include "georeference.h"
#include "line_layers.h"

namespace talvane {

// Without the module, gdal_formats throws before open_band is called, with path in its message.
// The methods below use band_ unchecked, so they rely on open_band either returning a source or
// throwing.
GdalLineSource::GdalLineSource(const std::string& path, int band, const CountedValues& values)
    : path_(path), band_(gdal_formats("reading '" + path + "'").open_band(path, band, values))
{
}

// Defined here because gdal_source.h only declares GdalBandSource, and the unique_ptr needs the
// whole type from gdal_formats.h to delete it.
GdalLineSource::~GdalLineSource() = default;

int GdalLineSource::lines() const { return band_->lines(); }
int GdalLineSource::columns() const { return band_->columns(); }
int GdalLineSource::preferred_strip_lines() const { return band_->preferred_strip_lines(); }
void GdalLineSource::read(int first_line, int line_count, std::uint8_t* out) { band_->read(first_line, line_count, out); }
std::vector<ColumnRun> GdalLineSource::read_sparse(int first_line, int line_count, std::uint8_t* out)
{
    return band_->read_sparse(first_line, line_count, out);
}
double GdalLineSource::held_share() const { return band_->held_share(); }
bool GdalLineSource::reads_in_any_order() const { return band_->reads_in_any_order(); }
// The reference comes from band_, so it must not be kept longer than this source.
const Georeference& GdalLineSource::georeference() const { return band_->georeference(); }
const std::string& GdalLineSource::path() const { return path_; }
std::optional<long long> GdalLineSource::nodata() const { return band_->nodata(); }

// A missing module answers false instead of throwing, so a caller can ask this of a raw raster
// too. Asking still loads the module if nothing has yet.
bool is_vector_file(const std::string& path)
{
    const GdalFormats* const gdal = available_gdal_formats();
    return gdal != nullptr && gdal->is_vector_file(path);
}

Georeference raster_grid(const std::string& path)
{
    return gdal_formats("reading '" + path + "'").raster_grid(path);
}

BurnedLayers::BurnedLayers(const std::string& path, const Georeference& grid, LayerGeometry geometry)
    : burned_(gdal_formats("burning the layers of '" + path + "'").burn_layers(path, grid, geometry))
{
}

BurnedLayers::~BurnedLayers() = default;

int BurnedLayers::lines() const { return burned_->lines(); }
int BurnedLayers::columns() const { return burned_->columns(); }
int BurnedLayers::preferred_strip_lines() const { return burned_->preferred_strip_lines(); }
void BurnedLayers::read(int first_line, int line_count, std::uint8_t* out)
{
    burned_->read(first_line, line_count, out);
}

Georeference grid_over_layers(const std::string& path, double pixel_size)
{
    return gdal_formats("reading the layers of '" + path + "'").grid_over_layers(path, pixel_size);
}

std::optional<std::string> line_layer_driver(const std::string& path)
{
    // std::pair deduces const char* for both members whatever the literals' lengths, which gives
    // the list the single element type it needs. Extensions are written in lower case here because
    // only the path's side is lowered below.
    for (const auto& [extension, driver] : {std::pair{".gpkg", "GPKG"}, std::pair{".geojson", "GeoJSON"},
                                            std::pair{".json", "GeoJSON"}, std::pair{".shp", "ESRI Shapefile"}}) {
        // Takes the last dot and what follows: "a.b.GPKG" gives ".GPKG", while "roads" gives an
        // empty string and matches nothing.
        const std::string name = std::filesystem::path(path).extension().string();
        // The lengths must agree first, as std::equal reads name.size() characters of extension.
        // Without this test an empty name would match ".gpkg", and a longer one would read past
        // the literal.
        if (name.size() == std::char_traits<char>::length(extension) &&
            std::equal(name.begin(), name.end(), extension,
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return driver;
    }
    return std::nullopt;
}

void write_line_layer(const std::string& path, const std::string& crs_wkt, const std::vector<NamedLine>& lines,
                      const std::string& shown_name)
{
    // The shown name also picks the driver, so a layer written to a temporary path gets the format
    // of its final name: "out.shp" gives "ESRI Shapefile" whatever path ends in.
    const std::string& name = shown_name.empty() ? path : shown_name;
    // The driver is dereferenced directly: callers must pass a name for which line_layer_driver
    // finds one.
    gdal_formats("writing '" + name + "'").write_line_layer(path, *line_layer_driver(name), crs_wkt, lines, name);
}

std::vector<PointOnGrid> read_points(const std::string& path, const std::string& field, const Georeference& grid)
{
    return gdal_formats("reading the gauges '" + path + "'").read_points(path, field, grid);
}

std::optional<std::string> georeference_difference(const Georeference& a, const std::string& a_path,
                                                   const Georeference& b, const std::string& b_path)
{
    // Even two equal georeferences need the module. A refusal names only the first input.
    return gdal_formats("comparing '" + a_path + "'").georeference_difference(a, a_path, b, b_path);
}

PixelIndex pixel_containing(const Georeference& raster, const std::string& raster_path, MapPoint point,
                            const std::string& point_crs)
{
    return gdal_formats("a map point on '" + raster_path + "'").pixel_containing(raster, raster_path, point, point_crs);
}

std::optional<MapPoint> point_in_crs(const Georeference& raster, MapPoint point, const std::string& crs)
{
    // An empty result comes from the module's conversion; a missing module throws InputError
    // instead.
    return gdal_formats("a map point in '" + crs + "'").point_in_crs(raster, point, crs);
}

std::optional<GeographicEllipsoid> geographic_ellipsoid(const std::string& crs_wkt)
{
    // A coordinate system's text can run long, so the message quotes at most its first 40
    // characters; a shorter one appears whole.
    return gdal_formats("the coordinate system '" + crs_wkt.substr(0, 40) + "'").geographic_ellipsoid(crs_wkt);
}

namespace {

// Picks the writer by its type in the tuple, so a T without an entry in GdalWriters does not
// compile. The tuple is a temporary but holds references, so the one returned refers to the
// module's writer and outlives it.
template <class T>
const GdalWriter<T>& gdal_writer(const std::string& path, const GdalOutputOptions& options)
{
    const GdalFormats& formats = gdal_formats("writing '" + (options.shown_name.empty() ? path : options.shown_name) + "'");
    return std::get<const GdalWriter<T>&>(formats.writers());
}

}  // namespace

template <class T>
GdalOutputPlan plan_gdal_output(const std::string& path, const Georeference& grid, double nodata,
                                const GdalOutputOptions& options)
{
    // The shown name serves only the refusal message there; the writer gets the real path, and the
    // shown name within options.
    return gdal_writer<T>(path, options).plan(path, grid, nodata, options);
}

template <class T>
std::unique_ptr<LineSink<T>> create_gdal_sink(const std::string& path, const Georeference& grid, double nodata,
                                              const GdalOutputOptions& options)
{
    return gdal_writer<T>(path, options).create(path, grid, nodata, options);
}

// The template bodies are visible only in this file, so each T that callers use must be
// instantiated here, for both functions. A new T needs an entry in GdalWriters as well, and with
// it a new gdal_formats_version.
template GdalOutputPlan plan_gdal_output<std::int32_t>(const std::string&, const Georeference&, double,
                                                      const GdalOutputOptions&);
template GdalOutputPlan plan_gdal_output<float>(const std::string&, const Georeference&, double,
                                               const GdalOutputOptions&);
template GdalOutputPlan plan_gdal_output<double>(const std::string&, const Georeference&, double,
                                                const GdalOutputOptions&);
template std::unique_ptr<LineSink<std::int32_t>> create_gdal_sink(const std::string&, const Georeference&, double,
                                                                 const GdalOutputOptions&);
template std::unique_ptr<LineSink<float>> create_gdal_sink(const std::string&, const Georeference&, double,
                                                          const GdalOutputOptions&);
template std::unique_ptr<LineSink<double>> create_gdal_sink(const std::string&, const Georeference&, double,
                                                           const GdalOutputOptions&);

DemReading check_dem(const std::string& path, int band, const Georeference& grid)
{
    return gdal_formats("reading the DEM '" + path + "'").check_dem(path, band, grid);
}

DemOnGrid read_dem(const std::string& path, int band, const Georeference& grid)
{
    // Asked for before the raster is allocated, so a run without the module is refused before it
    // takes that memory.
    const GdalFormats& formats = gdal_formats("reading the DEM '" + path + "'");
    DemOnGrid dem{Raster<float>(grid.lines, grid.columns), {}};
    // The module fills the raster in place through the pointer: a grid of 2 lines and 3 columns
    // takes 6 floats.
    dem.reading = formats.read_dem(path, band, grid, dem.metres.cells().data());
    return dem;
}

std::vector<std::uint8_t> hillshade(const Raster<float>& dem, const Georeference& grid)
{
    // Sized by dem, whereas the module counts grid.lines * grid.columns values in both buffers, so
    // dem must have exactly grid's size.
    std::vector<std::uint8_t> shade(dem.cells().size());
    gdal_formats("shading the DEM").hillshade(dem.cells().data(), grid, shade.data());
    return shade;
}

std::vector<std::string> gdal_dataset_files(const std::string& path)
{
    const GdalFormats* const gdal = available_gdal_formats();
    // Without the module the answer is path alone, the same as for a file GDAL cannot open, so
    // callers need no separate case.
    return gdal != nullptr ? gdal->dataset_files(path) : std::vector<std::string>{path};
}

}  // namespace talvane
