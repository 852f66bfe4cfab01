// talvane._talvane: the computation over numpy arrays and over files, each run without the
// interpreter's lock. The package above it checks and converts what users pass.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "array_raster.h"
#include "command_line.h"
#include "dem_reading.h"
#include "dem_stage.h"
#include "errors.h"
#include "gdal_sink.h"
#include "gdal_source.h"
#include "gis_output.h"
#include "inputs.h"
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

// Writes into lines x columns metres, a strip of lines at a time in any order.
class MetresSink final : public talvane::LineSink<float> {
public:
    MetresSink(float* cells, int lines, int columns) : cells_(cells), lines_(lines), columns_(columns) {}
    int lines() const override { return lines_; }
    int columns() const override { return columns_; }
    int preferred_strip_lines() const override { return std::max(1, std::min(lines_, (1 << 20) / std::max(1, columns_))); }
    void write(int first_line, int line_count, const float* values) override
    {
        std::copy(values, values + static_cast<std::size_t>(line_count) * static_cast<std::size_t>(columns_),
                  cells_ + static_cast<std::size_t>(first_line) * static_cast<std::size_t>(columns_));
    }
    void finish() override {}
    bool writes_in_any_order() const override { return true; }

private:
    float* cells_;
    int lines_;
    int columns_;
};

// Returns (centimetres, path, report as JSON text, relief, depth). arguments: talvane-batch's
// options but the inputs and the result, which are the arrays; like: a raster on the arrays' grid.
// centerline: none to draw it from the mask. dem: float32 metres, C-contiguous, of the mask's
// shape, NaN for no value; with it, the relative elevation and the depth come back as float32
// arrays (None without it).
py::tuple fill_arrays(const py::array& mask, const std::optional<py::array>& centerline,
                      const std::optional<py::array_t<float, py::array::c_style>>& dem,
                      std::vector<std::string> arguments, const std::optional<std::string>& like)
{
    const auto same_shape = [&](const py::array& other) {
        return other.ndim() == 2 && other.shape(0) == mask.shape(0) && other.shape(1) == mask.shape(1);
    };
    if (mask.ndim() != 2 || (centerline && !same_shape(*centerline)))
        throw talvane::ArgumentError("mask and centerline: two arrays of the same two dimensions are needed");
    if (dem && !same_shape(*dem))
        throw talvane::ArgumentError("dem: an array of the mask's two dimensions is needed");
    if (mask.shape(0) > INT32_MAX || mask.shape(1) > INT32_MAX)
        throw talvane::ArgumentError("mask: a side of more than 2147483647 pixels");
    const int lines = static_cast<int>(mask.shape(0));
    const int columns = static_cast<int>(mask.shape(1));
    // The inputs' names in messages; the result goes to the array alone, nothing printed. The
    // DEM's relief and depth go to arrays too: their names only settle the options.
    arguments.insert(arguments.begin(), {"--mask", "mask", "--output", "result", "--quiet"});
    if (centerline)
        arguments.insert(arguments.end(), {"--centerline", "centerline"});
    if (dem)
        arguments.insert(arguments.end(), {"--dem", "dem.tif", "--rem", "rem.tif", "--depth", "depth.tif"});
    const talvane::CommandLine command_line = parsed(arguments);
    if (!command_line.run)
        throw talvane::ArgumentError(command_line.text);
    talvane::BatchOptions options = *command_line.run;
    check_raster_file_options(options);
    if (dem) {
        options.dem.path = "dem";
        options.dem.rem_path.clear();
        options.dem.depth_path.clear();
    }

    talvane::ArraySource mask_source(layout_of(mask));
    std::optional<talvane::ArraySource> centerline_source;
    if (centerline)
        centerline_source.emplace(layout_of(*centerline));
    py::array_t<std::int32_t> centimetres({lines, columns});
    talvane::ArraySink result(centimetres.mutable_data(), lines, columns);
    std::vector<const float*> dem_rows;
    py::object rem = py::none(), depth = py::none();
    std::optional<MetresSink> rem_sink, depth_sink;
    if (dem) {
        for (int i = 0; i < lines; ++i)
            dem_rows.push_back(dem->data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns));
        py::array_t<float> rem_array({lines, columns}), depth_array({lines, columns});
        rem_sink.emplace(rem_array.mutable_data(), lines, columns);
        depth_sink.emplace(depth_array.mutable_data(), lines, columns);
        rem = rem_array;
        depth = depth_array;
    }
    const talvane::RunOutcome outcome = run_stoppable([&](const std::function<bool()>& stop_asked) {
        talvane::CallerRasters rasters{mask_source, centerline_source ? &*centerline_source : nullptr, result,
                                       grid_like(like, lines, columns)};
        if (dem) {
            rasters.dem = {dem_rows.data(), lines, columns};
            rasters.rem = &*rem_sink;
            rasters.depth = &*depth_sink;
        }
        return talvane::run_batch(options, &rasters, stop_asked);
    });
    py::array_t<std::int32_t> path({static_cast<py::ssize_t>(outcome.path.size()), py::ssize_t{2}});
    auto points = path.mutable_unchecked<2>();
    for (py::ssize_t k = 0; k < points.shape(0); ++k) {
        points(k, 0) = outcome.path[static_cast<std::size_t>(k)].line;
        points(k, 1) = outcome.path[static_cast<std::size_t>(k)].column;
    }
    return py::make_tuple(centimetres, path, talvane::report_json(outcome.facts).dump(), rem, depth);
}

// The centerline drawn from the mask (1 where the mask equals 1) from start to end and from each
// tributary to the network: 1 on its pixels. Throws InputError as talvane-batch does.
py::array_t<std::uint8_t> draw_centerline(const py::array& mask, std::pair<int, int> start, std::pair<int, int> end,
                                          const std::vector<std::pair<int, int>>& tributaries)
{
    if (mask.ndim() != 2 || mask.shape(0) > INT32_MAX || mask.shape(1) > INT32_MAX)
        throw talvane::ArgumentError("mask: a raster needs 2 dimensions of at most 2147483647 pixels");
    talvane::ArraySource source(layout_of(mask));
    talvane::RunInputs inputs;
    inputs.mask_path = "mask";
    inputs.lines = source.lines();
    inputs.columns = source.columns();
    inputs.ends.start_line = start.first;
    inputs.ends.start_column = start.second;
    inputs.end = talvane::PixelPosition{end.first, end.second};
    for (const auto& [line, column] : tributaries)
        inputs.tributaries.push_back({line, column});
    for (const auto& [what, line, column] :
         {std::tuple{"start", start.first, start.second}, std::tuple{"end", end.first, end.second}})
        if (line < 0 || line >= inputs.lines || column < 0 || column >= inputs.columns)
            throw talvane::ArgumentError(std::string(what) + ": " + std::to_string(line) + "," + std::to_string(column) +
                                         " lies outside the raster of " + talvane::size_text(inputs.lines, inputs.columns));
    for (const talvane::LineColumn t : inputs.tributaries)
        if (t.line < 0 || t.line >= inputs.lines || t.column < 0 || t.column >= inputs.columns)
            throw talvane::ArgumentError("tributaries: " + std::to_string(t.line) + "," + std::to_string(t.column) +
                                         " lies outside the raster");
    py::array_t<std::uint8_t> drawn({inputs.lines, inputs.columns});
    {
        py::gil_scoped_release unlocked;
        talvane::RunContext run(true, false);
        const talvane::DrawnCenterline centerline = talvane::draw_centerline(talvane::read_whole(source), inputs, run);
        std::copy(centerline.raster.cells().begin(), centerline.raster.cells().end(), drawn.mutable_data());
    }
    return drawn;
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

// The DEM at path on the grid of the raster at like (the mask), resampled there when its own grid
// differs: metres as float32, NaN for no value.
py::array_t<float> read_dem_on(const std::string& path, int band, const std::string& like)
{
    std::optional<talvane::DemOnGrid> dem;
    {
        py::gil_scoped_release unlocked;
        dem.emplace(talvane::read_dem(path, band, talvane::GdalLineSource(like).georeference()));
    }
    py::array_t<float> metres({dem->metres.lines(), dem->metres.columns()});
    std::copy(dem->metres.cells().begin(), dem->metres.cells().end(), metres.mutable_data());
    return metres;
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
    m.def("read_dem", &read_dem_on, py::arg("path"), py::arg("band"), py::arg("like"),
          "A DEM on the grid of another raster, float32 metres, NaN for no value.");
    m.def("draw_centerline", &draw_centerline, py::arg("mask"), py::arg("start"), py::arg("end"),
          py::arg("tributaries"), "The centerline drawn from the mask, 1 on its pixels.");
    m.def("fill_arrays", &fill_arrays, py::arg("mask"), py::arg("centerline"), py::arg("dem"), py::arg("arguments"),
          py::arg("like"),
          "talvane-batch's run on two 2-D integer arrays of one shape, read where they lie, with its options "
          "but the inputs and the result. Returns (centimetres, path, report JSON).");
    m.def("option_names", &talvane::option_names,
          "The long names of talvane-batch's options, without their dashes; not help, not version.");
    m.def("run_batch", &run_batch_command, py::arg("arguments"),
          "Runs talvane-batch's whole computation on files from its command-line arguments; returns its report "
          "as JSON (or the text --help or --version asks for).");
    m.def("read_flags", &read_flags, py::arg("path"), py::arg("band"),
          "One band of a raster GDAL reads, as uint8 flags: 1 where the value is exactly 1 and not nodata.");
    m.def("write_centimetres", &write_values<std::int32_t>, py::arg("path"), py::arg("values"), py::arg("nodata"),
          py::arg("like"), py::arg("cloud_optimized"), py::arg("creation_options"), py::arg("overwrite"),
          "Writes an int32 raster in the format of the name's extension, on like's grid, as talvane-batch "
          "writes a GIS result. Returns what of like's georeference the format does not keep, or ''.");
    m.def("write_metres", &write_values<double>, py::arg("path"), py::arg("values"), py::arg("nodata"),
          py::arg("like"), py::arg("cloud_optimized"), py::arg("creation_options"), py::arg("overwrite"),
          "Writes a float64 raster in the format of the name's extension, on like's grid, as talvane-batch "
          "writes a GIS result. Returns what of like's georeference the format does not keep, or ''.");
}
