// talvane._talvane: the computation over numpy arrays and over files, each run without the
// interpreter's lock. The package above it checks and converts what users pass.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <stdio.h>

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
#include "gdal_availability.h"
#include "gis_output.h"
#include "inputs.h"
#include "line_layers.h"
#include "number_text.h"
#include "pending_file.h"
#include "result_values.h"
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
            "result comes in both types (FillResult.metres, float32, and FillResult.centimetres, int32)");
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

// An input as the run reads it: an array the package has checked, whose pixels count by values (see
// ArraySource), or the layers of a file (a centerline's lines, a mask's polygons) burned onto the
// run's grid. name: the keyword's.
std::unique_ptr<talvane::LineSource> input_source(const char* name, const py::object& input,
                                                  talvane::LayerGeometry geometry,
                                                  const std::optional<talvane::Georeference>& grid,
                                                  const std::optional<talvane::CountedValues>& values)
{
    if (!py::isinstance<py::str>(input))
        return std::make_unique<talvane::ArraySource>(layout_of(input.cast<py::array>()), values);
    const std::string path = input.cast<std::string>();
    const char* const layers = geometry == talvane::LayerGeometry::lines ? "line layers" : "polygon layers";
    if (!talvane::is_vector_file(path))
        throw talvane::ArgumentError(std::string(name) + ": '" + path + "' is no file of " + layers +
                                     " that GDAL opens; give a raster as an array (talvane.read or rioxarray reads "
                                     "one)");
    if (!grid || !grid->geotransform)
        throw talvane::ArgumentError(
            std::string(name) + ": '" + path + "' holds " + layers + ", which are burned onto " +
            (geometry == talvane::LayerGeometry::lines
                 ? "the mask's grid, and the mask has none: give it as a DataArray with its coordinates, or give like"
                 : "a grid, and none has a geotransform: give grid, a georeferenced DataArray or raster file"));
    return std::make_unique<talvane::BurnedLayers>(path, *grid, geometry);
}

// The grid the run lies on, the mask's: a mask array's size on mask_grid or like's grid, or for a
// mask of polygon layers the grid it is burned onto (mask_grid of shape, or like's).
talvane::Georeference run_grid(const py::object& mask, const std::optional<std::string>& like,
                               const std::optional<ArrayGrid>& mask_grid,
                               const std::optional<std::pair<int, int>>& shape)
{
    if (py::isinstance<py::str>(mask)) {
        if (mask_grid && shape)
            return georeference_of(*mask_grid, shape->first, shape->second);
        if (like)
            return talvane::GdalLineSource(*like).georeference();
        throw talvane::ArgumentError("mask: '" + mask.cast<std::string>() +
                                     "' holds polygon layers, which need a grid to be burned onto: give grid");
    }
    const auto array = mask.cast<py::array>();
    if (array.ndim() != 2)
        throw talvane::ArgumentError("mask: an array of two dimensions is needed");
    if (array.shape(0) > INT32_MAX || array.shape(1) > INT32_MAX)
        throw talvane::ArgumentError("mask: a side of more than 2147483647 pixels");
    const int lines = static_cast<int>(array.shape(0));
    const int columns = static_cast<int>(array.shape(1));
    if (mask_grid)
        return georeference_of(*mask_grid, lines, columns);
    return grid_like(like, lines, columns).value_or(talvane::Georeference{lines, columns, std::nullopt, ""});
}

// The run on arrays. mask: an array the package has checked, or the path of polygon layers;
// centerline: an array of its shape, or the path of line layers. arguments: talvane-batch's
// options but the inputs and the result. The grid is run_grid's; centerline_grid, a centerline
// array's own, must be the same. network_outputs: the chainage and the profile are returned too,
// with the network walk.
py::dict fill_arrays(const py::object& mask, const py::object& centerline, std::vector<std::string> arguments,
                     const std::optional<std::string>& like, const std::optional<ArrayGrid>& mask_grid,
                     const std::optional<ArrayGrid>& centerline_grid, const std::optional<std::pair<int, int>>& shape,
                     bool network_outputs, const py::object& progress,
                     const std::optional<py::array_t<float, py::array::c_style>>& dem)
{
    const talvane::Georeference on = run_grid(mask, like, mask_grid, shape);
    const int lines = on.lines;
    const int columns = on.columns;
    // Arrays alone lie on no grid.
    const bool placed = py::isinstance<py::str>(mask) || mask_grid || like;
    const std::optional<talvane::Georeference> grid = placed ? std::optional(on) : std::nullopt;
    if (dem && (dem->ndim() != 2 || dem->shape(0) != lines || dem->shape(1) != columns))
        throw talvane::ArgumentError("dem: a raster of " + talvane::size_text(lines, columns) +
                                     " is needed, the mask's size");
    if (!centerline.is_none() && !py::isinstance<py::str>(centerline)) {
        const auto array = centerline.cast<py::array>();
        if (array.ndim() != 2 || array.shape(0) != lines || array.shape(1) != columns)
            throw talvane::ArgumentError("mask and centerline: rasters of " + talvane::size_text(lines, columns) +
                                         " are needed, the centerline has another shape");
    }
    // The inputs' names in messages; the result goes to the array alone, nothing printed.
    const auto named = [](const py::object& input, const char* name) {
        return py::isinstance<py::str>(input) ? input.cast<std::string>() : std::string(name);
    };
    arguments.insert(arguments.begin(), {"--mask", named(mask, "mask"), "--output", "result", "--quiet"});
    // Without a centerline, one is drawn from the mask.
    if (!centerline.is_none())
        arguments.insert(arguments.end(), {"--centerline", named(centerline, "centerline")});
    // The DEM's relief and depth go to arrays: their names only settle the options.
    if (dem)
        arguments.insert(arguments.end(), {"--dem", "dem.tif", "--rem", "rem.tif", "--depth", "depth.tif"});
    talvane::CommandLine command_line = parsed(arguments);
    if (!command_line.run)
        throw talvane::ArgumentError(command_line.text);
    talvane::BatchOptions& options = *command_line.run;
    check_raster_file_options(options);
    options.progress = listener_of(progress);
    if (dem) {
        options.dem.path = "dem";
        options.dem.rem_path.clear();
        options.dem.depth_path.clear();
    }
    if (py::isinstance<py::str>(centerline) && options.walk != talvane::WalkKind::network)
        throw talvane::ArgumentError("centerline: '" + centerline.cast<std::string>() +
                                     "' holds line layers: walk them with --walk network");

    if (grid && centerline_grid)
        if (const auto difference = talvane::georeference_difference(
                *grid, "mask", georeference_of(*centerline_grid, lines, columns), "centerline"))
            throw talvane::InputError(*difference);
    // The arrays' values count as the files' do: the lists given, or the console program's rule.
    const auto values = [&](const talvane::CountedValues& counted) {
        return options.like_console ? std::nullopt : std::optional<talvane::CountedValues>(counted);
    };
    const auto mask_source =
        input_source("mask", mask, talvane::LayerGeometry::polygons, grid, values(options.river_values));
    const auto centerline_source =
        centerline.is_none()
            ? nullptr
            : input_source("centerline", centerline, talvane::LayerGeometry::lines, grid, values(options.centerline_values));
    py::array_t<std::int32_t> centimetres({lines, columns});
    talvane::ArraySink<std::int32_t> result(centimetres.mutable_data(), lines, columns);
    const bool network = network_outputs && options.walk == talvane::WalkKind::network;
    py::array_t<float> chainage = network ? py::array_t<float>({lines, columns}) : py::array_t<float>();
    std::optional<talvane::ArraySink<float>> chainage_sink;
    std::optional<TextStream> profile;
    if (network) {
        chainage_sink.emplace(chainage.mutable_data(), lines, columns);
        profile.emplace();
    }
    std::vector<const float*> dem_rows;
    py::array_t<float> rem = dem ? py::array_t<float>({lines, columns}) : py::array_t<float>();
    py::array_t<float> depth = dem ? py::array_t<float>({lines, columns}) : py::array_t<float>();
    std::optional<talvane::ArraySink<float>> rem_sink, depth_sink;
    if (dem) {
        for (int i = 0; i < lines; ++i)
            dem_rows.push_back(dem->data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns));
        rem_sink.emplace(rem.mutable_data(), lines, columns);
        depth_sink.emplace(depth.mutable_data(), lines, columns);
    }
    const talvane::RunOutcome outcome = run_stoppable([&](const std::function<bool()>& stop_asked) {
        talvane::CallerRasters rasters{*mask_source,
                                       centerline_source.get(),
                                       result,
                                       grid,
                                       chainage_sink ? &*chainage_sink : nullptr,
                                       profile ? profile->stream() : nullptr};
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
    py::dict returned;
    returned["centimetres"] = centimetres;
    returned["path"] = path;
    returned["report"] = talvane::report_json(outcome.facts).dump();
    returned["grid"] = array_grid_of(grid);
    returned["chainage"] = network ? py::object(chainage) : py::none();
    returned["profile"] = profile ? py::object(py::str(profile->text())) : py::none();
    returned["rem"] = dem ? py::object(rem) : py::none();
    returned["depth"] = dem ? py::object(depth) : py::none();
    return returned;
}

// The centerline drawn from the mask (1 where the mask equals 1) from start to end and from each
// tributary to the network: 1 on its pixels. Throws InputError as talvane-batch does.
py::array_t<std::uint8_t> draw_centerline(const py::array& mask, std::pair<int, int> start, std::pair<int, int> end,
                                          const std::vector<std::pair<int, int>>& tributaries, double snap)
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
    inputs.start_name = "--start " + std::to_string(start.first) + "," + std::to_string(start.second);
    inputs.end_name = "--end " + std::to_string(end.first) + "," + std::to_string(end.second);
    inputs.snap = snap;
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

// arguments: talvane-batch's command line without the program's name. Returns the text --help or
// --version asks for, or the run's report as JSON, whether or not a report file is written.
std::string run_batch_command(const std::vector<std::string>& arguments, const py::object& progress)
{
    talvane::CommandLine command_line = parsed(arguments);
    if (!command_line.run)
        return command_line.text;
    command_line.run->progress = listener_of(progress);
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

// Whole centimetres as a GIS result's Float32 metres, NaN where there is no value.
py::array_t<float> metres_of(const py::array_t<std::int32_t, py::array::c_style>& centimetres)
{
    std::vector<py::ssize_t> shape(centimetres.shape(), centimetres.shape() + centimetres.ndim());
    py::array_t<float> metres(shape);
    const std::int32_t* const from = centimetres.data();
    float* const to = metres.mutable_data();
    const auto count = static_cast<std::size_t>(centimetres.size());
    py::gil_scoped_release unlocked;
    std::transform(from, from + count, to, talvane::metres_of);
    return metres;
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
// temporary name with the files its driver writes beside it, all named once complete. Returns
// what of the grid's georeference the format does not keep, for a warning; empty when it keeps all.
template <class T>
std::string write_values(const std::string& path, const py::array_t<T, py::array::c_style>& values, double nodata,
                         const std::optional<std::string>& like, const std::optional<ArrayGrid>& array_grid,
                         bool cloud_optimized, const std::vector<std::string>& creation_options, bool overwrite)
{
    if (values.ndim() != 2 || values.shape(0) > INT32_MAX || values.shape(1) > INT32_MAX)
        throw talvane::ArgumentError("array: a raster needs 2 dimensions of at most 2147483647 pixels");
    const int lines = static_cast<int>(values.shape(0));
    const int columns = static_cast<int>(values.shape(1));
    const T* const cells = values.data();
    const talvane::SignalsPassedOn signals;  // a signal that ends the process removes the temporaries
    py::gil_scoped_release unlocked;
    const talvane::Georeference grid = array_grid ? georeference_of(*array_grid, lines, columns)
                                                  : grid_like(like, lines, columns).value_or(talvane::Georeference{lines, columns, {}, {}});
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
    std::string told = plan.gdal.loses;
    for (const std::string& warning : talvane::take_gdal_warnings())  // a creation option the driver does not know
        told += (told.empty() ? "" : "\n") + warning;
    return told;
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
    m.def("read_dem", &read_dem_on, py::arg("path"), py::arg("band"), py::arg("like"),
          "A DEM on the grid of another raster, float32 metres, NaN for no value.");
    m.def("draw_centerline", &draw_centerline, py::arg("mask"), py::arg("start"), py::arg("end"),
          py::arg("tributaries"), py::arg("snap"), "The centerline drawn from the mask, 1 on its pixels.");
    m.def("fill_arrays", &fill_arrays, py::arg("mask"), py::arg("centerline"), py::arg("arguments"), py::arg("like"),
          py::arg("mask_grid"), py::arg("centerline_grid"), py::arg("shape"), py::arg("network_outputs"),
          py::arg("progress"), py::arg("dem") = py::none(),
          "talvane-batch's run on a 2-D integer mask array (or a file of polygon layers) and a centerline array "
          "of its shape (or a file of line layers), read where they lie, with its options but the inputs and the "
          "result. Returns a dict: "
          "centimetres, path, report (JSON), grid, chainage (float32, map units) and profile (CSV) or None.");
    m.def("metres_of", &metres_of, py::arg("centimetres"),
          "Whole centimetres (int32, -99999 for none) as float32 metres, NaN for none, as a Float32 result holds them.");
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
    m.def("read_flags", &read_flags, py::arg("path"), py::arg("band"), py::arg("values") = py::none(),
          "One band of a raster GDAL reads, as uint8 flags: 1 where the value counts (values, as --river-values "
          "takes them; every value but 0 by default) and is not nodata.");
    m.def("write_int32", &write_values<std::int32_t>, py::arg("path"), py::arg("values"), py::arg("nodata"),
          py::arg("like"), py::arg("grid"), py::arg("cloud_optimized"), py::arg("creation_options"),
          py::arg("overwrite"),
          "Writes an int32 raster in the format of the name's extension, on like's grid, as talvane-batch "
          "writes a GIS result. Returns what of the grid's georeference the format does not keep, or ''.");
    m.def("write_float32", &write_values<float>, py::arg("path"), py::arg("values"), py::arg("nodata"),
          py::arg("like"), py::arg("grid"), py::arg("cloud_optimized"), py::arg("creation_options"),
          py::arg("overwrite"),
          "Writes a float32 raster, as write_int32.");
    m.def("write_float64", &write_values<double>, py::arg("path"), py::arg("values"), py::arg("nodata"),
          py::arg("like"), py::arg("grid"), py::arg("cloud_optimized"), py::arg("creation_options"),
          py::arg("overwrite"),
          "Writes a float64 raster, as write_int32.");
}
