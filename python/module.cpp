// talvane._talvane: the computation over numpy arrays and over files, each run without the
// interpreter's lock. The package above it checks and converts what users pass.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
#include "number_text.h"
#include "pending_file.h"
#include "run.h"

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

// arguments: talvane-batch's command line without the program's name.
talvane::CommandLine parsed(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{"talvane-batch"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return talvane::parse_options(static_cast<int>(argv.size()), argv.data());
}

// Runs run(stop_asked) without the interpreter's lock, the signals passed on meanwhile through a
// handler of ours: one that would end the process removes the run's temporary files first; one
// that Python handles, Ctrl+C above all, stops the run at its next check, on whatever thread it
// runs, with nothing written. The Python handler's exception is raised then (KeyboardInterrupt
// for Ctrl+C), on the main thread, where Python runs its handlers; elsewhere, as on a Dask
// worker's thread, or when the handler raises nothing, InterruptedError: KeyboardInterrupt there
// would end the event loop a worker's thread reports to, not the run's caller.
template <class Run>
auto run_stoppable(Run run)
{
    const talvane::SignalsPassedOn signals;
    try {
        py::gil_scoped_release unlocked;
        return run([&signals] { return signals.signal_came(); });
    } catch (...) {
        if (!signals.signal_came())
            throw;
        if (PyErr_CheckSignals() == 0)
            PyErr_SetString(PyExc_InterruptedError, "the run was stopped by a signal; nothing was written");
        throw py::error_already_set();
    }
}

// The options of the raster files written apply on arrays to the chainage alone, the result being
// the array: refused when no such file takes them.
void check_raster_file_options(const talvane::BatchOptions& o)
{
    const bool chainage_raw = !o.chainage_path.empty() && talvane::is_raw_name(o.chainage_path);
    const bool chainage_gis = !o.chainage_path.empty() && !chainage_raw;
    if (o.value_type && !chainage_gis)
        throw talvane::ArgumentError(
            "ot: applies to raster files in a GIS format, and fill writes one only for a chainage so named; the "
            "result is the array of centimetres (FillResult.metres() gives metres)");
    if (!o.grid_path.empty())
        throw talvane::ArgumentError("grid: applies to a mask of polygon layers (talvane.fill_files); the arrays lie "
                                     "on the grid of like");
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

// Returns (centimetres, path, report as JSON text). arguments: talvane-batch's options but the
// inputs and the result, which are the arrays; like: a raster on the arrays' grid.
py::tuple fill_arrays(const py::array& mask, const py::array& centerline, std::vector<std::string> arguments,
                      const std::optional<std::string>& like)
{
    if (mask.ndim() != 2 || centerline.ndim() != 2 || mask.shape(0) != centerline.shape(0) ||
        mask.shape(1) != centerline.shape(1))
        throw talvane::ArgumentError("mask and centerline: two arrays of the same two dimensions are needed");
    if (mask.shape(0) > INT32_MAX || mask.shape(1) > INT32_MAX)
        throw talvane::ArgumentError("mask: a side of more than 2147483647 pixels");
    const int lines = static_cast<int>(mask.shape(0));
    const int columns = static_cast<int>(mask.shape(1));
    // The inputs' names in messages; the result goes to the array alone, nothing printed.
    arguments.insert(arguments.begin(),
                     {"--mask", "mask", "--centerline", "centerline", "--output", "result", "--quiet"});
    const talvane::CommandLine command_line = parsed(arguments);
    if (!command_line.run)
        throw talvane::ArgumentError(command_line.text);
    check_raster_file_options(*command_line.run);

    // The arrays' values count as the files' do: the lists given, or the console program's rule.
    const talvane::BatchOptions& o = *command_line.run;
    const auto values = [&](const talvane::CountedValues& counted) {
        return o.like_console ? std::nullopt : std::optional<talvane::CountedValues>(counted);
    };
    talvane::ArraySource mask_source(layout_of(mask), values(o.river_values));
    talvane::ArraySource centerline_source(layout_of(centerline), values(o.centerline_values));
    py::array_t<std::int32_t> centimetres({lines, columns});
    talvane::ArraySink result(centimetres.mutable_data(), lines, columns);
    const talvane::RunOutcome outcome = run_stoppable([&](const std::function<bool()>& stop_asked) {
        const talvane::CallerRasters rasters{mask_source, centerline_source, result, grid_like(like, lines, columns)};
        return talvane::run_batch(*command_line.run, &rasters, stop_asked);
    });
    py::array_t<std::int32_t> path({static_cast<py::ssize_t>(outcome.path.size()), py::ssize_t{2}});
    auto points = path.mutable_unchecked<2>();
    for (py::ssize_t k = 0; k < points.shape(0); ++k) {
        points(k, 0) = outcome.path[static_cast<std::size_t>(k)].line;
        points(k, 1) = outcome.path[static_cast<std::size_t>(k)].column;
    }
    return py::make_tuple(centimetres, path, talvane::report_json(outcome.facts).dump());
}

// arguments: talvane-batch's command line without the program's name. Returns the text --help or
// --version asks for, or the run's report as JSON, whether or not a report file is written.
std::string run_batch_command(const std::vector<std::string>& arguments)
{
    const talvane::CommandLine command_line = parsed(arguments);
    if (!command_line.run)
        return command_line.text;
    return run_stoppable([&](const std::function<bool()>& stop_asked) {
        return talvane::report_json(talvane::run_batch(*command_line.run, nullptr, stop_asked).facts).dump();
    });
}

// The flags GDAL's layer reads from one band: 1 where the value counts and is not nodata.
// values: a list as --river-values takes it; none, every value but 0.
py::array_t<std::uint8_t> read_flags(const std::string& path, int band, const std::optional<std::string>& values)
{
    talvane::CountedValues counted;
    if (values) {
        std::string what_is_wrong;
        const std::optional<talvane::CountedValues> read = talvane::read_counted_values(*values, what_is_wrong);
        if (!read)
            throw talvane::ArgumentError("values: " + what_is_wrong);
        counted = *read;
    }
    std::optional<talvane::GdalLineSource> source;
    {
        py::gil_scoped_release unlocked;
        source.emplace(path, band, counted);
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

// values: C-contiguous, native. like: a raster whose grid and coordinate system the file takes.
// Written as talvane-batch writes a GIS result: under a temporary name with the files its driver
// writes beside it, all named once complete. Returns what of like's georeference the format does
// not keep, for a warning; empty when it keeps all.
template <class T>
std::string write_values(const std::string& path, const py::array_t<T, py::array::c_style>& values, double nodata,
                  const std::optional<std::string>& like, bool cloud_optimized,
                  const std::vector<std::string>& creation_options, bool overwrite)
{
    if (values.ndim() != 2 || values.shape(0) > INT32_MAX || values.shape(1) > INT32_MAX)
        throw talvane::ArgumentError("array: a raster needs 2 dimensions of at most 2147483647 pixels");
    const int lines = static_cast<int>(values.shape(0));
    const int columns = static_cast<int>(values.shape(1));
    const T* const cells = values.data();
    const talvane::SignalsPassedOn signals;  // a signal that ends the process removes the temporaries
    py::gil_scoped_release unlocked;
    const talvane::Georeference grid = grid_like(like, lines, columns).value_or(talvane::Georeference{lines, columns, {}, {}});
    const talvane::GdalOutputOptions options{cloud_optimized, creation_options, {}, {}, {}, {}};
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
    return plan.gdal.loses;
}

}  // namespace

PYBIND11_MODULE(_talvane, m)
{
    m.doc() = "The computation of talvane over numpy arrays and over raster files.";
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised)
                std::rethrow_exception(raised);
        } catch (const talvane::UsageError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const talvane::InputError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const talvane::FileError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const talvane::MemoryError& e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
        }
    });
    m.def("fill_arrays", &fill_arrays, py::arg("mask"), py::arg("centerline"), py::arg("arguments"), py::arg("like"),
          "talvane-batch's run on two 2-D integer arrays of one shape, read where they lie, with its options "
          "but the inputs and the result. Returns (centimetres, path, report JSON).");
    m.def("option_names", &talvane::option_names,
          "The long names of talvane-batch's options, without their dashes; not help, not version.");
    m.def("run_batch", &run_batch_command, py::arg("arguments"),
          "Runs talvane-batch's whole computation on files from its command-line arguments; returns its report "
          "as JSON (or the text --help or --version asks for).");
    m.def("read_flags", &read_flags, py::arg("path"), py::arg("band"), py::arg("values") = py::none(),
          "One band of a raster GDAL reads, as uint8 flags: 1 where the value counts (values, as --river-values "
          "takes them; every value but 0 by default) and is not nodata.");
    m.def("write_centimetres", &write_values<std::int32_t>, py::arg("path"), py::arg("values"), py::arg("nodata"),
          py::arg("like"), py::arg("cloud_optimized"), py::arg("creation_options"), py::arg("overwrite"),
          "Writes an int32 raster in the format of the name's extension, on like's grid, as talvane-batch "
          "writes a GIS result. Returns what of like's georeference the format does not keep, or ''.");
    m.def("write_metres", &write_values<double>, py::arg("path"), py::arg("values"), py::arg("nodata"),
          py::arg("like"), py::arg("cloud_optimized"), py::arg("creation_options"), py::arg("overwrite"),
          "Writes a float64 raster in the format of the name's extension, on like's grid, as talvane-batch "
          "writes a GIS result. Returns what of like's georeference the format does not keep, or ''.");
}
