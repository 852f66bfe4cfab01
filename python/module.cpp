// talvane._talvane: the computation over numpy arrays and over files, each run without the
// interpreter's lock. The package above it checks and converts what users pass.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "array_run.h"
#include "command_line.h"
#include "errors.h"
#include "run.h"

namespace py = pybind11;

namespace {

using ByteArray = py::array_t<std::uint8_t, py::array::c_style>;
using Position = std::pair<int, int>;

talvane::PixelPosition pixel(Position p)
{
    return {p.first, p.second};
}

// Returns (centimetres, path, report as JSON text).
py::tuple fill_arrays(const ByteArray& mask, const ByteArray& centerline, Position start, double start_altitude,
                      std::optional<Position> end, double end_altitude)
{
    if (mask.ndim() != 2 || centerline.ndim() != 2 || mask.shape(0) != centerline.shape(0) ||
        mask.shape(1) != centerline.shape(1))
        throw talvane::ArgumentError("mask and centerline: two arrays of the same two dimensions are needed");
    if (mask.shape(0) > INT32_MAX || mask.shape(1) > INT32_MAX)
        throw talvane::ArgumentError("mask: a side of more than 2147483647 pixels");
    const int lines = static_cast<int>(mask.shape(0));
    const int columns = static_cast<int>(mask.shape(1));
    talvane::ArrayEnds ends{pixel(start), {}, start_altitude, end_altitude};
    if (end)
        ends.end = pixel(*end);
    talvane::check_ends(ends);

    py::array_t<std::int32_t> centimetres({lines, columns});
    std::vector<unsigned char> working;
    talvane::ArrayOutcome outcome;
    {
        py::gil_scoped_release unlocked;
        working.assign(centerline.data(), centerline.data() + centerline.size());
        outcome = talvane::run_arrays(mask.data(), working.data(), centimetres.mutable_data(), lines, columns, ends);
    }
    py::array_t<std::int32_t> path({static_cast<py::ssize_t>(outcome.path.size()), py::ssize_t{2}});
    auto points = path.mutable_unchecked<2>();
    for (py::ssize_t k = 0; k < points.shape(0); ++k) {
        points(k, 0) = outcome.path[static_cast<std::size_t>(k)].line;
        points(k, 1) = outcome.path[static_cast<std::size_t>(k)].column;
    }
    return py::make_tuple(centimetres, path, talvane::report_json(outcome.facts).dump());
}

// arguments: talvane-batch's command line without the program's name. Returns the text --help or
// --version asks for, empty after a run.
std::string run_batch_command(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{"talvane-batch"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    const talvane::CommandLine command_line = talvane::parse_options(static_cast<int>(argv.size()), argv.data());
    if (!command_line.run)
        return command_line.text;
    py::gil_scoped_release unlocked;
    talvane::run_batch(*command_line.run);
    return {};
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
    m.def("fill_arrays", &fill_arrays, py::arg("mask"), py::arg("centerline"), py::arg("start"),
          py::arg("start_altitude"), py::arg("end"), py::arg("end_altitude"),
          "Walks and fills two C-contiguous uint8 arrays of one shape; the centerline is copied, the mask "
          "read in place. Returns (centimetres, path, report JSON).");
    m.def("run_batch", &run_batch_command, py::arg("arguments"),
          "Runs talvane-batch's whole computation on files from its command-line arguments.");
}
