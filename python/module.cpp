// talvane._talvane: the computation over numpy arrays and over files, each run without the
// interpreter's lock. The package above it checks and converts what users pass.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <stdio.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "array_raster.h"
#include "command_line.h"
#include "errors.h"
#include "gdal_sink.h"
#include "gdal_source.h"
#include "gis_output.h"
#include "inputs.h"
#include "line_layers.h"
#include "pending_file.h"
#include "run.h"
#include "version.h"

namespace py = pybind11;

namespace {

// An array the package has checked: 2 dimensions of at most INT32_MAX, integers or booleans in
// the machine's byte order.
talvane::ArrayLayout layout_of(const py::array& array)
{
    return {static_cast<const std::byte*>(array.data()),
            static_cast<int>(array.shape(0)),
            static_cast<int>(array.shape(1)),
            array.strides(0),
            array.strides(1),
            array.dtype().kind(),
            static_cast<int>(array.itemsize())};
}

// The grid of the raster at like, which must have the arrays' size; none without like.
std::optional<talvane::Georeference> grid_like(const std::optional<std::string>& like, int lines, int columns)
{
    if (!like)
        return std::nullopt;
    talvane::Georeference grid = talvane::GdalLineSource(*like).georeference();
    if (grid.lines != lines || grid.columns != columns)
        throw talvane::ArgumentError("like: '" + *like + "' has " + talvane::size_text(grid.lines, grid.columns) +
                                     ", the array " + talvane::size_text(lines, columns));
    return grid;
}

// Where an array lies, as the package reads it from its coordinates: the geotransform, if any, and
// the coordinate system's WKT (empty: none).
using ArrayGrid = std::tuple<std::optional<std::array<double, 6>>, std::string>;

talvane::Georeference georeference_of(const ArrayGrid& grid, int lines, int columns)
{
    return {lines, columns, std::get<0>(grid), std::get<1>(grid)};
}

std::optional<ArrayGrid> array_grid_of(const std::optional<talvane::Georeference>& grid)
{
    if (!grid)
        return std::nullopt;
    return ArrayGrid{grid->geotransform, grid->crs_wkt};
}

// arguments: talvane-batch's command line without the program's name.
talvane::CommandLine parsed(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{"talvane-batch"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return talvane::parse_options(static_cast<int>(argv.size()), argv.data());
}

// The options of the raster files written apply on arrays to the chainage alone, the result being
// the array: refused when no such file takes them.
void check_raster_file_options(const talvane::BatchOptions& o)
{
    const bool chainage_raw = !o.chainage_path.empty() && talvane::is_raw_name(o.chainage_path);
    const bool chainage_gis = !o.chainage_path.empty() && !chainage_raw;
    if ((o.cloud_optimized || !o.creation_options.empty()) && !chainage_gis)
        throw talvane::ArgumentError(
            std::string(o.cloud_optimized ? "cog" : "co") +
            ": applies to raster files in a GIS format, and fill writes one only for a chainage so named; the "
            "result is the array (talvane.write writes it, with " +
            (o.cloud_optimized ? "cloud_optimized=True" : "creation_options") + ")");
    if (o.pixel_size && !chainage_raw)
        throw talvane::ArgumentError(
            "pixel_size: applies to the descriptor of a raw raster file, and fill writes one only for a chainage "
            "named .raw; the result is the array (talvane.fill_files writes the result's descriptor)");
}

// A Python callable told of the run's progress; it may raise to stop the run. The callable is
// borrowed, so that the listener is copied without the interpreter's lock.
talvane::ProgressListener listener_of(const py::object& progress)
{
    if (progress.is_none())
        return {};
    return [callable = &progress](const char* stage, double fraction) {
        const py::gil_scoped_acquire locked;
        (*callable)(stage, fraction);
    };
}

// The profile's CSV text, written by the run as a file would be.
class TextStream {
public:
    TextStream() : stream_(open_memstream(&text_, &size_))
    {
        if (stream_ == nullptr)
            throw talvane::MemoryError("not enough memory for the profile");
    }
    ~TextStream()
    {
        close();
        std::free(text_);
    }
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;
    std::FILE* stream() const { return stream_; }
    std::string text()
    {
        close();
        return {text_, size_};
    }

private:
    void close()
    {
        if (stream_ != nullptr)
            std::fclose(stream_);
        stream_ = nullptr;
    }
    char* text_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

// The centerline as the run reads it: an array on the mask's grid, or the line layers of a file
// burned onto that grid.
// array: the centerline's, unless it is a file.
std::unique_ptr<talvane::LineSource> centerline_source(const py::object& centerline, const py::array& array,
                                                       const talvane::BatchOptions& o,
                                                       const std::optional<talvane::Georeference>& grid)
{
    if (!py::isinstance<py::str>(centerline))
        return std::make_unique<talvane::ArraySource>(layout_of(array));
    const std::string path = centerline.cast<std::string>();
    if (!talvane::is_vector_file(path))
        throw talvane::ArgumentError("centerline: '" + path + "' is no file of line layers that GDAL opens; give a "
                                     "centerline raster as an array (talvane.read or rioxarray reads one)");
    if (!grid || !grid->geotransform)
        throw talvane::ArgumentError("centerline: '" + path + "' holds line layers, which are burned onto the mask's "
                                     "grid, and the mask has none: give it as a DataArray with its coordinates, or "
                                     "give like");
    if (o.walk != talvane::WalkKind::network)
        throw talvane::ArgumentError("centerline: '" + path + "' holds line layers: walk them with --walk network");
    return std::make_unique<talvane::BurnedLines>(path, *grid);
}

// The run on arrays. mask: an array the package has checked; centerline: one of its shape, or the
// path of line layers. arguments: talvane-batch's options but the inputs and the result. The grid
// is like's, or mask_grid (with centerline_grid, which must be the same). network_outputs: the
// chainage and the profile are returned too, with the network walk.
py::dict fill_arrays(const py::array& mask, const py::object& centerline, std::vector<std::string> arguments,
                     const std::optional<std::string>& like, const std::optional<ArrayGrid>& mask_grid,
                     const std::optional<ArrayGrid>& centerline_grid, bool network_outputs, const py::object& progress)
{
    if (mask.ndim() != 2)
        throw talvane::ArgumentError("mask: an array of two dimensions is needed");
    if (mask.shape(0) > INT32_MAX || mask.shape(1) > INT32_MAX)
        throw talvane::ArgumentError("mask: a side of more than 2147483647 pixels");
    const int lines = static_cast<int>(mask.shape(0));
    const int columns = static_cast<int>(mask.shape(1));
    const bool lines_file = py::isinstance<py::str>(centerline);
    py::array centerline_array;
    if (!lines_file) {
        centerline_array = centerline.cast<py::array>();
        if (centerline_array.ndim() != 2 || centerline_array.shape(0) != mask.shape(0) ||
            centerline_array.shape(1) != mask.shape(1))
            throw talvane::ArgumentError("mask and centerline: two arrays of the same two dimensions are needed");
    }
    // The inputs' names in messages; the result goes to the array alone, nothing printed.
    arguments.insert(arguments.begin(), {"--mask", "mask", "--centerline",
                                         lines_file ? centerline.cast<std::string>() : "centerline", "--output",
                                         "result", "--quiet"});
    talvane::CommandLine command_line = parsed(arguments);
    if (!command_line.run)
        throw talvane::ArgumentError(command_line.text);
    talvane::BatchOptions& options = *command_line.run;
    check_raster_file_options(options);
    options.progress = listener_of(progress);

    std::optional<talvane::Georeference> grid =
        mask_grid ? georeference_of(*mask_grid, lines, columns) : grid_like(like, lines, columns);
    if (grid && centerline_grid)
        if (const auto difference = talvane::georeference_difference(
                *grid, "mask", georeference_of(*centerline_grid, lines, columns), "centerline"))
            throw talvane::InputError(*difference);
    talvane::ArraySource mask_source(layout_of(mask));
    const std::unique_ptr<talvane::LineSource> centerline_raster = centerline_source(centerline, centerline_array, options, grid);
    py::array_t<std::int32_t> centimetres({lines, columns});
    talvane::ArraySink result(centimetres.mutable_data(), lines, columns);
    const bool network = network_outputs && options.walk == talvane::WalkKind::network;
    py::array_t<std::int32_t> chainage = network ? py::array_t<std::int32_t>({lines, columns})
                                                 : py::array_t<std::int32_t>();
    std::optional<talvane::ArraySink> chainage_sink;
    std::optional<TextStream> profile;
    if (network) {
        chainage_sink.emplace(chainage.mutable_data(), lines, columns);
        profile.emplace();
    }
    talvane::RunOutcome outcome;
    {
        py::gil_scoped_release unlocked;
        const talvane::CallerRasters rasters{mask_source,
                                             *centerline_raster,
                                             result,
                                             grid,
                                             chainage_sink ? &*chainage_sink : nullptr,
                                             profile ? profile->stream() : nullptr};
        outcome = talvane::run_batch(options, &rasters);
    }
    py::array_t<std::int32_t> path({static_cast<py::ssize_t>(outcome.path.size()), py::ssize_t{2}});
    auto points = path.mutable_unchecked<2>();
    for (py::ssize_t k = 0; k < points.shape(0); ++k) {
        points(k, 0) = outcome.path[static_cast<std::size_t>(k)].line;
        points(k, 1) = outcome.path[static_cast<std::size_t>(k)].column;
    }
    py::dict returned;
    returned["centimetres"] = centimetres;
    returned["path"] = path;
    returned["report"] = talvane::report_json(outcome.facts).dump();
    returned["grid"] = array_grid_of(grid);
    returned["chainage"] = network ? py::object(chainage) : py::none();
    returned["profile"] = profile ? py::object(py::str(profile->text())) : py::none();
    return returned;
}

// arguments: talvane-batch's command line without the program's name. Returns the text --help or
// --version asks for, or the run's report as JSON, whether or not a report file is written.
std::string run_batch_command(const std::vector<std::string>& arguments, const py::object& progress)
{
    talvane::CommandLine command_line = parsed(arguments);
    if (!command_line.run)
        return command_line.text;
    command_line.run->progress = listener_of(progress);
    py::gil_scoped_release unlocked;
    return talvane::report_json(talvane::run_batch(*command_line.run).facts).dump();
}

// The flags GDAL's layer reads from one band: 1 where the value is exactly 1 and not nodata.
py::array_t<std::uint8_t> read_flags(const std::string& path, int band)
{
    std::optional<talvane::GdalLineSource> source;
    {
        py::gil_scoped_release unlocked;
        source.emplace(path, band);
    }
    py::array_t<std::uint8_t> flags({source->lines(), source->columns()});
    std::uint8_t* const cells = flags.mutable_data();
    py::gil_scoped_release unlocked;
    const int strip = source->preferred_strip_lines();
    for (int i = 0; i < source->lines(); i += strip)
        source->read(i, std::min(strip, source->lines() - i),
                     cells + static_cast<std::size_t>(i) * static_cast<std::size_t>(source->columns()));
    return flags;
}

// Ctrl+C comes to the interpreter as a flag that only its lock reads: checked between the strips
// of a write and before the file takes its name, it stops the write with nothing left of it.
void stop_if_interrupted()
{
    const py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

// values: C-contiguous, native. like: a raster whose grid and coordinate system the file takes;
// array_grid: the array's own, instead. Written as talvane-batch writes a GIS result: under a
// temporary name with the files its driver writes beside it, all named once complete.
template <class T>
void write_values(const std::string& path, const py::array_t<T, py::array::c_style>& values, double nodata,
                  const std::optional<std::string>& like, const std::optional<ArrayGrid>& array_grid,
                  bool cloud_optimized, const std::vector<std::string>& creation_options, bool overwrite)
{
    if (values.ndim() != 2 || values.shape(0) > INT32_MAX || values.shape(1) > INT32_MAX)
        throw talvane::ArgumentError("array: a raster needs 2 dimensions of at most 2147483647 pixels");
    const int lines = static_cast<int>(values.shape(0));
    const int columns = static_cast<int>(values.shape(1));
    const T* const cells = values.data();
    py::gil_scoped_release unlocked;
    const talvane::Georeference grid = array_grid ? georeference_of(*array_grid, lines, columns)
                                                  : grid_like(like, lines, columns).value_or(talvane::Georeference{lines, columns, {}, {}});
    const talvane::GdalOutputOptions options{cloud_optimized, creation_options, {}, {}, {}};
    talvane::check_final_name(path, "'" + path + "'", overwrite);
    talvane::GisOutputPlan plan = talvane::plan_gis_output<T>(path, grid, nodata, options);
    if (overwrite)
        talvane::remove_replaced_files(plan, path, like ? talvane::gdal_dataset_files(*like) : std::vector<std::string>{});
    stop_if_interrupted();
    std::optional<talvane::PendingFile> dataset, staging;
    talvane::create_gis_output(path, overwrite, plan, dataset, staging);
    {
        const auto sink = talvane::create_gis_output_sink<T>(*dataset, staging, grid, nodata, options);
        const int strip = sink->preferred_strip_lines();
        for (int i = 0; i < lines; i += strip) {
            sink->write(i, std::min(strip, lines - i), cells + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns));
            stop_if_interrupted();
        }
        sink->finish();
    }
    stop_if_interrupted();
    talvane::PendingFile* const written[] = {&*dataset};
    talvane::commit_together(written);
}

}  // namespace

PYBIND11_MODULE(_talvane, m)
{
    m.doc() = "The computation of talvane over numpy arrays and over raster files.";
    // The faults of the computation, in its command line's words, apart from any other
    // ValueError or OSError (a progress callable's own): the package puts them in its own words.
    static py::exception<talvane::InputError> value_fault(m, "ValueFault", PyExc_ValueError);
    static py::exception<talvane::FileError> file_fault(m, "FileFault", PyExc_OSError);
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised)
                std::rethrow_exception(raised);
        } catch (const talvane::UsageError& e) {
            PyErr_SetString(value_fault.ptr(), e.what());
        } catch (const talvane::InputError& e) {
            PyErr_SetString(value_fault.ptr(), e.what());
        } catch (const talvane::ArgumentError& e) {
            PyErr_SetString(value_fault.ptr(), e.what());
        } catch (const talvane::FileError& e) {
            PyErr_SetString(file_fault.ptr(), e.what());
        } catch (const talvane::MemoryError& e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
        }
    });
    m.attr("__version__") = talvane::version;
    m.def("fill_arrays", &fill_arrays, py::arg("mask"), py::arg("centerline"), py::arg("arguments"), py::arg("like"),
          py::arg("mask_grid"), py::arg("centerline_grid"), py::arg("network_outputs"), py::arg("progress"),
          "talvane-batch's run on a 2-D integer mask array and a centerline array of its shape (or a file of "
          "line layers), read where they lie, with its options but the inputs and the result. Returns a dict: "
          "centimetres, path, report (JSON), grid, chainage and profile (CSV) or None.");
    m.def("option_descriptions", [] {
        py::list described;
        for (const talvane::OptionDescription& o : talvane::option_descriptions())
            described.append(py::dict(py::arg("name") = o.name, py::arg("flag") = o.flag,
                                      py::arg("required") = o.required, py::arg("value_form") = o.value_form,
                                      py::arg("description") = o.description,
                                      py::arg("default") = o.default_value));
        return described;
    }, "talvane-batch's options as --help shows them, without help and version: dicts of name (no dashes), "
       "flag, required, value_form, description and default.");
    m.def("run_batch", &run_batch_command, py::arg("arguments"), py::arg("progress"),
          "Runs talvane-batch's whole computation on files from its command-line arguments; returns its report "
          "as JSON (or the text --help or --version asks for).");
    m.def("read_flags", &read_flags, py::arg("path"), py::arg("band"),
          "One band of a raster GDAL reads, as uint8 flags: 1 where the value is exactly 1 and not nodata.");
    m.def("write_int32", &write_values<std::int32_t>, py::arg("path"), py::arg("values"), py::arg("nodata"),
          py::arg("like"), py::arg("grid"), py::arg("cloud_optimized"), py::arg("creation_options"),
          py::arg("overwrite"),
          "Writes an int32 raster in the format of the name's extension, on like's grid, as talvane-batch "
          "writes a GIS result.");
    m.def("write_float32", &write_values<float>, py::arg("path"), py::arg("values"), py::arg("nodata"),
          py::arg("like"), py::arg("grid"), py::arg("cloud_optimized"), py::arg("creation_options"),
          py::arg("overwrite"),
          "Writes a float32 raster, as write_int32.");
    m.def("write_float64", &write_values<double>, py::arg("path"), py::arg("values"), py::arg("nodata"),
          py::arg("like"), py::arg("grid"), py::arg("cloud_optimized"), py::arg("creation_options"),
          py::arg("overwrite"),
          "Writes a float64 raster, as write_int32.");
}
