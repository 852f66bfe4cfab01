// The formats layer of a build without GDAL: every entry point refuses, naming what needed GDAL.
#include <stdexcept>

#include "errors.h"
#include "gdal_availability.h"
#include "gdal_sink.h"
#include "gdal_source.h"
#include "georeference.h"
#include "line_layers.h"
#include "quicklook.h"

namespace talvane {

namespace {

// Marked noreturn because it leaves only by exception, which lets the value-returning functions
// below end in a call to it without a return statement.
[[noreturn]] void refuse(const std::string& what)
{
    throw InputError(no_gdal_message(what));
}

}  // namespace

// The question itself gets a plain answer and no exception, so a caller can ask before it tries
// anything that would refuse.
bool gdal_available()
{
    return false;
}

// Answers false for every name instead of refusing, so merely asking about a path does not stop a
// run.
bool is_vector_file(const std::string&)
{
    return false;
}

std::vector<PointOnGrid> read_points(const std::string& path, const std::string&, const Georeference&)
{
    refuse("reading the gauges '" + path + "'");
}

// Empty, since the constructor throws before anything could be opened; it stands ahead of the
// destructor so that the type is complete there.
struct BurnedLines::Open {};

// Throws every time, so no BurnedLines ever exists. The members below are defined to satisfy the
// linker, and their return values are never seen by a caller.
BurnedLines::BurnedLines(const std::string& path, const Georeference&)
{
    refuse("burning the lines of '" + path + "'");
}
BurnedLines::~BurnedLines() = default;
int BurnedLines::lines() const { return 0; }
int BurnedLines::columns() const { return 0; }
int BurnedLines::preferred_strip_lines() const { return 1; }
void BurnedLines::read(int, int, std::uint8_t*) {}

struct GdalLineSource::Open {};

// As with BurnedLines, construction cannot succeed, so the zero sizes below never describe a real
// raster.
GdalLineSource::GdalLineSource(const std::string& path, int)
{
    refuse("reading '" + path + "'");
}
GdalLineSource::~GdalLineSource() = default;
int GdalLineSource::lines() const { return 0; }
int GdalLineSource::columns() const { return 0; }
int GdalLineSource::preferred_strip_lines() const { return 1; }
void GdalLineSource::read(int, int, std::uint8_t*) {}
// This and path() return references and have nothing to refer to, so they refuse where their
// neighbours return a plain value.
const Georeference& GdalLineSource::georeference() const { refuse("a georeferenced input"); }
const std::string& GdalLineSource::path() const { refuse("a GIS input"); }
bool GdalLineSource::one_is_nodata() const { return false; }

// Throws even if the two georeferences are equal; the message names only the first path.
std::optional<std::string> georeference_difference(const Georeference&, const std::string& a_path,
                                                   const Georeference&, const std::string&)
{
    refuse("comparing '" + a_path + "'");
}
PixelIndex pixel_containing(const Georeference&, const std::string& raster_path, MapPoint, const std::string&)
{
    refuse("a map point on '" + raster_path + "'");
}
// An empty optional instead of an exception: the caller sees a pixel without a map position, while
// pixel_containing above refuses.
std::optional<MapPoint> pixel_centre(const Georeference&, int, int)
{
    return std::nullopt;
}
std::string crs_description(const std::string&)
{
    refuse("a coordinate system");
}

// The message prefers shown_name when it is set: path 'a.tmp' with shown_name 'a.tif' is refused
// as "writing 'a.tif'".
template <class T>
GdalOutputPlan plan_gdal_output(const std::string& path, const Georeference&, double,
                                const GdalOutputOptions& options)
{
    refuse("writing '" + (options.shown_name.empty() ? path : options.shown_name) + "'");
}
// The template's body is visible only in this file, so other files can link just the types
// instantiated here; a further pixel type needs its own line, here and for create_gdal_sink.
template GdalOutputPlan plan_gdal_output<std::int32_t>(const std::string&, const Georeference&, double,
                                                      const GdalOutputOptions&);
template GdalOutputPlan plan_gdal_output<float>(const std::string&, const Georeference&, double,
                                               const GdalOutputOptions&);
template GdalOutputPlan plan_gdal_output<double>(const std::string&, const Georeference&, double,
                                                const GdalOutputOptions&);
template <class T>
std::unique_ptr<LineSink<T>> create_gdal_sink(const std::string& path, const Georeference&, double,
                                              const GdalOutputOptions& options)
{
    refuse("writing '" + (options.shown_name.empty() ? path : options.shown_name) + "'");
}
// No template argument is written after the name: T is deduced from the return type.
template std::unique_ptr<LineSink<std::int32_t>> create_gdal_sink(const std::string&, const Georeference&, double,
                                                                 const GdalOutputOptions&);
template std::unique_ptr<LineSink<float>> create_gdal_sink(const std::string&, const Georeference&, double,
                                                          const GdalOutputOptions&);
template std::unique_ptr<LineSink<double>> create_gdal_sink(const std::string&, const Georeference&, double,
                                                           const GdalOutputOptions&);
// Lists the path alone, without looking at the disk.
std::vector<std::string> gdal_dataset_files(const std::string& path)
{
    return {path};
}

Rgb altitude_colour(double)
{
    return {0, 0, 0};
}
// The message reads the member path_, since the parameter has already been moved from when the
// body runs.
Quicklook::Quicklook(std::string path, int lines, int columns, int)
    : path_(std::move(path)), lines_(lines), columns_(columns)
{
    refuse("the quicklook '" + path_ + "'");
}
int Quicklook::preferred_strip_lines() const { return 1; }
void Quicklook::write(int, int, const std::int32_t*) {}
void Quicklook::finish() {}
void Quicklook::mark_path(int, int) {}
std::optional<QuicklookBar> Quicklook::bar() const { return std::nullopt; }
// Needed although no Quicklook can exist: the header's inline picture_lines() calls this and
// bar_gap().
int Quicklook::bar_lines() const { return 0; }
int Quicklook::bar_gap() const { return 0; }

}  // namespace talvane
