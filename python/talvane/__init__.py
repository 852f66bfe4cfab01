"""talvane: the altitude of a river's water surface over the whole river area.

From a river mask, its centerline and the altitudes of the centerline's two ends, the centerline is
walked from its lower end, each of its pixels given an altitude growing by a constant step, and the
rest of the river filled from the pixels already known around each one. Altitudes are whole
centimetres; -99999 marks a pixel without a value.

    import talvane
    result = talvane.fill(mask, centerline, start=(17, 0), start_altitude=101.25,
                          end=(15, 49), end_altitude=103.6)
    result.metres()     # float64 array, NaN where there is no value

Rasters in GIS formats without a second library: talvane.read and talvane.write.
Many rivers at once on a Dask cluster: talvane.dask.fill_many.
"""

import json
import numbers
import operator
import os
import pathlib
import warnings

import numpy

from . import _talvane

__all__ = ["NO_VALUE", "FillResult", "TalvaneWarning", "fill", "fill_files", "read", "write"]

NO_VALUE = -99999
"""The centimetre value of a pixel without an altitude."""


class TalvaneWarning(UserWarning):
    """Something the run went on after: a dead end on the centerline, a start point off it."""


class FillResult:
    """What talvane.fill returns.

    centimetres: int32 array of the mask's shape, the altitude in whole centimetres, -99999 where
        there is none.
    path: int32 array of N x 2, the line and column of each centerline point the walk reached, from
        the start point on.
    report: the run's facts, the same dict as talvane-batch's JSON report (its output paths None).
    """

    __slots__ = ("centimetres", "path", "report")

    def __init__(self, centimetres, path, report):
        self.centimetres = centimetres
        self.path = path
        self.report = report

    def metres(self):
        """The altitudes in metres as float64, NaN where there is no value."""
        metres = self.centimetres / 100.0
        metres[self.centimetres == NO_VALUE] = numpy.nan
        return metres

    def __repr__(self):
        lines, columns = self.centimetres.shape
        return (f"<FillResult {lines} x {columns}: {self.report['river_pixels_filled']} river pixels filled, "
                f"path of {len(self.path)} points>")


def _check_shape(name, array):
    if array.ndim != 2:
        raise ValueError(f"{name}: an array of {array.ndim} dimension{'' if array.ndim == 1 else 's'}; "
                         "a raster has 2 (lines, columns)")
    if array.size == 0:
        raise ValueError(f"{name}: an empty array of {array.shape[0]} lines and {array.shape[1]} columns")


def _raster(name, array):
    """The array, read where it lies whatever its strides, unless its bytes are in the other order."""
    if not isinstance(array, numpy.ndarray):
        raise TypeError(f"{name}: a numpy array is needed, not {type(array).__name__}")
    if array.dtype.kind not in "biu":
        raise TypeError(f"{name}: an array of {array.dtype} cannot be a raster; "
                        "it needs an integer or boolean dtype (a pixel counts where it equals 1)")
    _check_shape(name, array)
    if not array.dtype.isnative:
        return array.astype(array.dtype.newbyteorder("="))
    return array


def fill(mask, centerline, *, start=None, start_altitude, end=None, end_altitude, like=None, **options):
    """Walks the centerline from its lower end and fills the river; returns a FillResult.

    mask, centerline: 2-D integer or boolean arrays of one shape; a pixel is river (centerline)
        where it equals 1. Both are read where they lie, strip by strip, whatever their layout
        (an array whose bytes are in the other order is converted once); neither is changed.
    start: (line, column) of the centerline's lower end, where the walk starts; line 0 is the top.
        start_xy=(x, y) gives it in map coordinates instead (with like).
    start_altitude, end_altitude: metres at the lower and the upper end, the upper not below the
        lower.
    end: (line, column) of the upper end, checked to lie inside the raster (or end_xy=(x, y)).
    like: a raster file of the arrays' size whose georeferencing they share: the ends may then be
        map coordinates, and the report and a quicklook are georeferenced.

    options: talvane-batch's options under their own names, dashes as underscores; a tuple for a
        comma-separated value, True for a flag (see talvane-batch --help).

    Raises TypeError for an array of the wrong type (a float or object array) or an option value
    the command line cannot hold, and ValueError for a value the run cannot use (a wrong dimension
    count, an empty array, mismatched shapes, a point outside, altitudes out of order, a
    centerline the walk cannot start on), with talvane-batch's messages for the options.
    Warnings go to TalvaneWarning and stay in report["warnings"].
    The computation releases the interpreter's lock: threads fill rivers in parallel.
    """
    if "output" in options:
        raise TypeError("output: fill returns the result as an array; write it with talvane.write, "
                        "or run talvane.fill_files on files")
    mask = _raster("mask", mask)
    centerline = _raster("centerline", centerline)
    if mask.shape != centerline.shape:
        raise ValueError(f"mask and centerline: mismatched sizes, {mask.shape[0]} x {mask.shape[1]} "
                         f"against {centerline.shape[0]} x {centerline.shape[1]}")
    arguments = _command_line(dict(start=start, start_altitude=start_altitude, end=end, end_altitude=end_altitude,
                                   **options))
    like = None if like is None else os.fspath(like)
    centimetres, path, report = _talvane.fill_arrays(mask, centerline, arguments, like)
    report = json.loads(report)
    for warning in report["warnings"]:
        warnings.warn(warning, TalvaneWarning, stacklevel=2)
    return FillResult(centimetres, path, report)


_SEQUENCES = (tuple, list, numpy.ndarray)


def _option_text(name, value):
    if isinstance(value, (str, os.PathLike)):
        return os.fspath(value)
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    if isinstance(value, _SEQUENCES) and numpy.ndim(value) == 1 and all(isinstance(v, (numbers.Real, str))
                                                                         for v in value):
        return ",".join(_option_text(name, v) for v in value)
    raise TypeError(f"{name}: {value!r} is not a value of --{name.replace('_', '-')}: give a number, a text, "
                    "a path, or a tuple of numbers")


def _command_line(options):
    """talvane-batch's arguments for keyword options: dashes for underscores, True for a flag given,
    a tuple for a comma-separated value (start=(17, 0) is --start 17,0), a list of tuples or of
    texts for an option given once for each (gauge=[(5, 8, 101.5), ...], co=["TILED=YES", ...])."""
    arguments = []
    for name, value in options.items():
        if value is None or (isinstance(value, (bool, numpy.bool_)) and not value):
            continue
        option = "--" + name.replace("_", "-")
        if isinstance(value, (bool, numpy.bool_)):
            arguments.append(option)
        elif isinstance(value, list) and value and all(isinstance(v, (str, *_SEQUENCES)) for v in value):
            for each in value:
                arguments += [option, _option_text(name, each)]
        else:
            arguments += [option, _option_text(name, value)]
    return arguments


def fill_files(*, mask, centerline, start=None, start_altitude, end_altitude, output=None, report=None, **options):
    """Runs talvane-batch's whole computation on raster files and returns its report as a dict.

    Every option of talvane-batch is a keyword under its own name, dashes as underscores: mask,
    centerline, output, start=(line, column), start_altitude, end, end_altitude, size=(lines,
    columns), pixel_size, overwrite=True, trace, start_xy=(x, y), .... The result goes to output, by
    default beside the mask as <mask>_talvane.raw for a raw mask and <mask>_talvane.tif for any
    other, and the report to report, by default beside the result with the extension .json. Raises ValueError for a bad option and OSError for a file that cannot be read
    or written, with talvane-batch's messages.
    """
    if output is None:
        mask_path = pathlib.Path(mask)
        kind = ".raw" if mask_path.suffix.lower() == ".raw" else ".tif"
        output = mask_path.with_name(mask_path.stem + "_talvane" + kind)
    if report is None:
        report = pathlib.Path(output).with_suffix(".json")
    arguments = _command_line(dict(mask=mask, centerline=centerline, output=output, start=start,
                                   start_altitude=start_altitude, end_altitude=end_altitude, report=report,
                                   quiet=True, **options))
    _talvane.run_batch(arguments)
    with open(report, encoding="utf-8") as text:
        return json.load(text)


def read(path, band=1):
    """Reads one band of a raster in any format GDAL reads as talvane reads its inputs.

    Returns a uint8 array of the raster's shape: 1 where the band's value is exactly 1 (and not the
    band's nodata), 0 elsewhere, ready for fill. band: 1 for the first. Raises OSError when the
    file cannot be opened or read, ValueError when the band does not exist or does not hold
    integers. Raw rasters of the console program are numpy.fromfile's.
    """
    return _talvane.read_flags(str(pathlib.Path(path)), operator.index(band))


def write(path, array, *, like=None, cloud_optimized=False, creation_options=()):
    """Writes a 2-D array as a raster in the format of the name's extension (GeoTIFF for .tif).

    array: integers, written as int32 with nodata -99999 (fill's centimetres), or floats, written
        as float64 with nodata NaN (FillResult.metres()).
    like: a raster of the array's shape whose georeferencing and coordinate system the file takes;
        None: none.
    cloud_optimized: a Cloud-Optimized GeoTIFF (the name must end in .tif or .tiff).
    creation_options: NAME=VALUE strings for GDAL's driver, over talvane's defaults.
    An existing file is replaced. Raises TypeError for an array that is neither integer nor float,
    ValueError for a shape like's raster does not have or an unknown format, OSError when the file
    cannot be written; nothing is left of a file that could not be completed.
    """
    if not isinstance(array, numpy.ndarray):
        raise TypeError(f"array: a numpy array is needed, not {type(array).__name__}")
    _check_shape("array", array)
    like = None if like is None else str(pathlib.Path(like))
    options = [str(option) for option in creation_options]
    if array.dtype.kind in "iu":
        info = numpy.iinfo(numpy.int32)
        if array.size and (array.min() < info.min or array.max() > info.max):
            raise ValueError(f"array: values from {array.min()} to {array.max()} do not fit in int32")
        _talvane.write_centimetres(str(pathlib.Path(path)), numpy.ascontiguousarray(array, numpy.int32), NO_VALUE,
                                   like, bool(cloud_optimized), options)
    elif array.dtype.kind == "f":
        _talvane.write_metres(str(pathlib.Path(path)), numpy.ascontiguousarray(array, numpy.float64), numpy.nan,
                              like, bool(cloud_optimized), options)
    else:
        raise TypeError(f"array: an array of {array.dtype} cannot be written; it needs integers or floats")
