"""talvane.fill_files, talvane.read and talvane.write: the run on raster files, and rasters in GIS
formats read and written without a second library."""

import json
import operator
import pathlib
import warnings
from typing import Any, Optional, Sequence, Union

import numpy

from . import _talvane
from ._errors import InputError, TalvaneWarning, raised_in_python_words
from ._fill import NO_VALUE, PathLike, Position, Progress
from ._grids import check_shape, is_data_array, spatial_plane
from ._options import check_keywords, command_line, keyword_docs, path_text

_ARRAYS_ONLY = {"like": "applies to arrays only (talvane.fill): a raster file has its own georeferencing"}


class _BesideTheResult:
    def __repr__(self) -> str:
        return "<beside the result>"


_BESIDE_THE_RESULT = _BesideTheResult()


def fill_files(*, mask: PathLike, centerline: Optional[PathLike] = None, start: Optional[Position] = None,
               start_altitude: Optional[float] = None, end_altitude: Optional[float] = None,
               output: Optional[PathLike] = None,
               report: Union[PathLike, None, bool] = _BESIDE_THE_RESULT, progress: Optional[Progress] = None,
               **options: Any) -> dict[str, Any]:
    check_keywords("fill_files", options, _ARRAYS_ONLY, own=("progress",))
    mask = path_text("mask", mask, needed=True)
    if output is None:
        mask_path = pathlib.Path(mask)
        kind = ".raw" if mask_path.suffix.lower() == ".raw" else ".tif"
        output = mask_path.with_name(mask_path.stem + "_talvane" + kind)
    output = path_text("output", output, needed=True)
    if report is _BESIDE_THE_RESULT:
        # An empty output is refused by the run, in its words.
        report = pathlib.Path(output).with_suffix(".json") if output else None
    arguments = command_line({"quiet": True, **options, "mask": mask,
                              "centerline": path_text("centerline", centerline), "output": output,
                              "start": start, "start_altitude": start_altitude, "end_altitude": end_altitude,
                              "report": report})
    with raised_in_python_words():
        return json.loads(_talvane.run_batch(arguments, progress))


fill_files.__doc__ = """Runs talvane-batch's whole computation on raster files and returns its report.

Parameters
----------
mask : path
    The river mask: a raw raster (.raw with a .txt descriptor beside it), any raster GDAL reads,
    or polygon layers burned onto ``grid``.
centerline : path, optional
    Its centerline, the same way, or line layers; None draws it from the mask, from the start to
    the end (and from each ``tributary``).
start : (line, column), optional
    The centerline's lower end (or ``start_xy=(x, y)`` in map coordinates).
start_altitude, end_altitude : float, optional
    Metres at the lower and the upper end; with ``dem``, the DEM gives them when they are left out.
output : path, optional
    The result; by default beside the mask as ``<mask>_talvane.raw`` for a raw mask and
    ``<mask>_talvane.tif`` for any other.
report : path, None or False, optional
    The JSON report; by default beside the result with the extension .json; None or False writes
    no report file (and so for trace, profile and the other files).
progress : callable(stage, fraction), optional
    As for talvane.fill: an exception it raises stops the run with nothing written.

Other Parameters
----------------
{options}

Returns
-------
dict
    The report, whether or not a report file is written.

Raises
------
InputError, FileError, TypeError
    As talvane.fill does: a value the run cannot use, a file that cannot be read or written (or
    exists without overwrite=True), a keyword that is no option (like is fill's, for arrays).
KeyboardInterrupt
    Ctrl+C stops the run with nothing written or replaced, as in talvane.fill.
""".format(options=keyword_docs(left_out=("mask", "centerline", "start", "start_altitude", "end_altitude", "output",
                                          "report")))


def read(path: PathLike, band: int = 1, values: Optional[str] = None) -> numpy.ndarray:
    """Reads one band of a raster in any format GDAL reads, as talvane reads its inputs.

    Parameters
    ----------
    path : path
        The raster. Raw rasters of the console program are ``numpy.fromfile``'s.
    band : int, default 1
        The band, 1 for the first.
    values : str, optional
        The values that count, as river_values takes them ("1,255" or "1-255"); by default every
        value but 0.

    Returns
    -------
    numpy.ndarray of uint8
        1 where the band's value counts (and is not the band's nodata), 0 elsewhere, ready for
        talvane.fill.

    Raises
    ------
    FileError
        The file cannot be opened or read.
    InputError
        The band does not exist or does not hold integers.
    ValueError
        values is not such a list.
    """
    path = path_text("path", path, needed=True)
    with raised_in_python_words():
        return _talvane.read_flags(path, operator.index(band), None if values is None else str(values))


def write(path: PathLike, array: Any, *, like: Optional[PathLike] = None, cloud_optimized: bool = False,
          creation_options: Sequence[str] = (), overwrite: bool = False) -> None:
    """Writes a 2-D array as a raster in the format of the name's extension (GeoTIFF for .tif).

    Written as talvane-batch writes a GIS result: under a hidden temporary name beside path, with
    the files the format writes beside it (found by a small trial write first), all named only
    once complete. A write that fails (a full disk, a bad option, a driver's error, a
    KeyboardInterrupt) leaves nothing, and an existing file stays as it was; a format whose files
    cannot be renamed whole (.kml, .vrt), or that loses the grid's geotransform (a rotated grid in
    .asc), is refused before anything is written, with the drivers that can write the array; one
    that loses only its coordinate system (.ers, .xyz) is a TalvaneWarning.

    Parameters
    ----------
    path : path
        The file.
    array : numpy.ndarray or xarray.DataArray
        Integers, written as Int32 with nodata -99999 (FillResult.centimetres); float32, written as
        Float32, and other floats as Float64, with nodata NaN (FillResult.metres). A DataArray
        with spatial coordinates is written on its own grid and coordinate system.
    like : path, optional
        A raster of the array's shape whose georeferencing and coordinate system the file takes.
    cloud_optimized : bool, default False
        A Cloud-Optimized GeoTIFF (the name must end in .tif or .tiff).
    creation_options : sequence of str, default ()
        NAME=VALUE for GDAL's driver, over talvane's defaults.
    overwrite : bool, default False
        Replace an existing file (and the files its format writes beside it: a .hdr, a .prj).

    Raises
    ------
    TypeError
        An array that is neither integers nor floats.
    InputError
        A shape like's raster does not have, an unknown or refused format, a bad option.
    FileError
        The file cannot be written, or exists and overwrite is False.
    """
    grid = None
    if is_data_array(array):
        plane, grid = spatial_plane("array", array)
        if like is not None and grid is not None:
            raise InputError("like: the array is a DataArray with coordinates of its own")
        array = numpy.asarray(plane)
    elif not isinstance(array, numpy.ndarray):
        raise TypeError(f"array: a numpy array or an xarray DataArray is needed, not {type(array).__name__}")
    check_shape("array", array)
    path = path_text("path", path, needed=True)
    arguments = (path_text("like", like), grid, bool(cloud_optimized), [str(option) for option in creation_options],
                 bool(overwrite))
    with raised_in_python_words():
        if array.dtype.kind in "iu":
            info = numpy.iinfo(numpy.int32)
            if array.size and (array.min() < info.min or array.max() > info.max):
                raise InputError(f"array: values from {array.min()} to {array.max()} do not fit in int32")
            lost = _talvane.write_int32(path, numpy.ascontiguousarray(array, numpy.int32), NO_VALUE, *arguments)
        elif array.dtype == numpy.float32:
            lost = _talvane.write_float32(path, numpy.ascontiguousarray(array, numpy.float32), numpy.nan, *arguments)
        elif array.dtype.kind == "f":
            lost = _talvane.write_float64(path, numpy.ascontiguousarray(array, numpy.float64), numpy.nan, *arguments)
        else:
            raise TypeError(f"array: an array of {array.dtype} cannot be written; it needs integers or floats")
    if lost:
        warnings.warn(lost, TalvaneWarning, stacklevel=2)


def read_dem(path: PathLike, like: PathLike, band: int = 1) -> numpy.ndarray:
    """Reads a DEM onto the grid of the raster like (the mask's file), for fill's dem.

    Returns a float32 array of like's shape, metres, NaN where the DEM has no value: read as it
    lies when it shares like's grid, otherwise resampled bilinearly by GDAL's warper into like's
    coordinate system. Raises FileError when a file cannot be opened or read, InputError when the
    DEM has no such band or cannot be brought onto like's grid.
    """
    with raised_in_python_words():
        return _talvane.read_dem(path_text("path", path, needed=True), operator.index(band),
                                 path_text("like", like, needed=True))

