/*
 * Plans and creates output rasters by passing each call to the writer that GDAL's module has for
 * the value type. Both templates get that writer from gdal_writer, which loads the module if need
 * be and throws InputError without it. Listing a dataset's files is the one call here that answers
 * without the module. Nothing is stored between calls.
 */
#include "gdal_sink.h"

#include "gdal_availability.h"
#include "gdal_formats.h"

namespace talvane {

namespace {

template <class T>
const GdalWriter<T>& gdal_writer(const std::string& path, const GdalOutputOptions& options)
{
    // The message prefers shown_name, as path may be a temporary name that means nothing to the
    // user.
    const GdalFormats& formats = gdal_formats("writing '" + (options.shown_name.empty() ? path : options.shown_name) + "'");
    return std::get<const GdalWriter<T>&>(formats.writers());
}

}  // namespace

template <class T>
GdalOutputPlan plan_gdal_output(const std::string& path, const Georeference& grid, double nodata,
                                const GdalOutputOptions& options)
{
    return gdal_writer<T>(path, options).plan(path, grid, nodata, options);
}

template <class T>
std::unique_ptr<LineSink<T>> create_gdal_sink(const std::string& path, const Georeference& grid, double nodata,
                                              const GdalOutputOptions& options)
{
    return gdal_writer<T>(path, options).create(path, grid, nodata, options);
}

// Callers see only declarations in the header, so the linker needs these instantiations, one for
// each element of GdalWriters.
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

std::vector<std::string> gdal_dataset_files(const std::string& path)
{
    if (!gdal_available())
        return {path};
    // The check above has passed and the search for the module is done once per run, so this call
    // cannot throw for want of it; path is just the message's text.
    return gdal_formats(path).dataset_files(path);
}

}  // namespace talvane
