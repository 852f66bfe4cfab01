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

import difflib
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
                        "it needs an integer or boolean dtype (a pixel counts where it is not 0)")
    _check_shape(name, array)
    if not array.dtype.isnative:
        return array.astype(array.dtype.newbyteorder("="))
    return array


def fill(mask, centerline, *, start=None, start_altitude, end=None, end_altitude, like=None, **options):
    """Walks the centerline from its lower end and fills the river; returns a FillResult.

    mask, centerline: 2-D integer or boolean arrays of one shape; a pixel is river (centerline)
        where it is not 0, or holds one of river_values (centerline_values), "1,255" or "1-255";
        with like_console=True, where it equals 1. Both are read where they lie, strip by strip,
        whatever their layout (an array whose bytes are in the other order is converted once);
        neither is changed.
    start: (line, column) of the centerline's lower end, where the walk starts; line 0 is the top.
        start_xy=(x, y) gives it in map coordinates instead (with like).
    start_altitude, end_altitude: metres at the lower and the upper end, the upper not below the
        lower.
    end: (line, column) of the upper end, checked to lie inside the raster (or end_xy=(x, y)).
    like: a raster file of the arrays' size whose georeferencing they share: the ends may then be
        map coordinates, and the report and a quicklook are georeferenced.

    options: talvane-batch's options under their own names, dashes as underscores; a tuple for a
        comma-separated value, True for a flag (see talvane-batch --help). Those that only files
        have a use for are refused: output, mask_band, centerline_band, size and threads, and cog,
        co and pixel_size unless a chainage raster file takes them.

    Raises TypeError for a keyword that is no option (or an option of files only), an array of
    the wrong type (a float or object array), a position that is not integers (line, column) or an
    option value the command line cannot hold, and ValueError for a value the run cannot use (a
    wrong dimension count, an empty array, mismatched shapes, a point outside, altitudes out of
    order, a centerline the walk cannot start on), with talvane-batch's messages for the options.
    Warnings go to TalvaneWarning and stay in report["warnings"].
    The computation releases the interpreter's lock: threads fill rivers in parallel. Ctrl+C stops
    it with none of its files written: KeyboardInterrupt, or InterruptedError off the main thread.
    """
    _check_keywords("fill", options, _FILES_ONLY, own=("like",))
    mask = _raster("mask", mask)
    centerline = _raster("centerline", centerline)
    if mask.shape != centerline.shape:
        raise ValueError(f"mask and centerline: mismatched sizes, {mask.shape[0]} x {mask.shape[1]} "
                         f"against {centerline.shape[0]} x {centerline.shape[1]}")
    arguments = _command_line(dict(start=start, start_altitude=start_altitude, end=end, end_altitude=end_altitude,
                                   **options))
    like = _path("like", like)
    centimetres, path, report = _talvane.fill_arrays(mask, centerline, arguments, like)
    report = json.loads(report)
    for warning in report["warnings"]:
        warnings.warn(warning, TalvaneWarning, stacklevel=2)
    return FillResult(centimetres, path, report)


# talvane-batch's options as keywords, dashes as underscores.
_BATCH_OPTIONS = frozenset(name.replace("-", "_") for name in _talvane.option_names())

_FILES_ONLY = {name: "applies to files only (talvane.fill_files): " + why for name, why in {
    "output": "fill returns the result as an array; talvane.write writes it",
    "mask_band": "fill reads the array it is given; talvane.read(path, band) reads one band of a file",
    "centerline_band": "fill reads the array it is given; talvane.read(path, band) reads one band of a file",
    "size": "it stands in for the descriptor of a raw file; an array has its shape",
    "threads": "threads read raw files in bands of lines; fill reads the arrays on the calling thread "
               "(fill rivers on several threads to use more cores)",
}.items()}

_ARRAYS_ONLY = {"like": "applies to arrays only (talvane.fill): a raster file has its own georeferencing"}


def _check_keywords(function, options, refused, own=()):
    """TypeError for a keyword that is not one of talvane-batch's options, or one of refused's."""
    for name in options:
        if name in refused:
            raise TypeError(f"{name}: {refused[name]}")
        if name not in _BATCH_OPTIONS:
            close = difflib.get_close_matches(name, sorted(_BATCH_OPTIONS.union(own).difference(refused)), n=1)
            hint = f". Did you mean '{close[0]}'?" if close else ""
            raise TypeError(f"{function}() got an unexpected keyword argument '{name}'{hint}")


_SEQUENCES = (tuple, list, numpy.ndarray)

# Options whose value is a tuple of numbers: its form, and how many of its leading numbers are
# pixels, integers; the others are any number.
_TUPLES = {
    "start": ("(line, column)", 2), "end": ("(line, column)", 2), "size": ("(lines, columns)", 2),
    "start_xy": ("(x, y)", 0), "end_xy": ("(x, y)", 0), "gauge": ("(line, column, metres)", 2),
}


def _is_bool(value):
    return isinstance(value, (bool, numpy.bool_))


def _number_text(value):
    return str(int(value)) if isinstance(value, numbers.Integral) else repr(float(value))


def _tuple_text(name, value):
    form, pixels = _TUPLES[name]
    if not isinstance(value, _SEQUENCES) or (isinstance(value, numpy.ndarray) and value.ndim != 1):
        raise TypeError(f"{name}: {value!r} is not {form}: give a tuple")
    for k, item in enumerate(value):
        integer = k < pixels
        if _is_bool(item) or not isinstance(item, numbers.Integral if integer else numbers.Real):
            raise TypeError(f"{name}: {item!r} in {form} is not {'an integer' if integer else 'a number'}")
    return ",".join(_number_text(item) for item in value)


def _option_text(name, value):
    if name in _TUPLES:
        return _tuple_text(name, value)
    if isinstance(value, (str, os.PathLike)):
        return os.fspath(value)
    if isinstance(value, numbers.Real) and not _is_bool(value):
        return _number_text(value)
    raise TypeError(f"{name}: {value!r} is not a value of --{name.replace('_', '-')}: give a number, a text "
                    "or a path")


def _values(name, value):
    """The values of an option given once for each item of a list of texts, or of tuples for an
    option whose value is a tuple; any other value is one."""
    items = _SEQUENCES if name in _TUPLES else (str, os.PathLike)
    if isinstance(value, list) and value and all(isinstance(v, items) for v in value):
        return value
    return [value]


# Options that name a file.
_PATHS = frozenset({"mask", "centerline", "output", "report", "trace", "quicklook", "profile", "chainage", "gauges"})


def _path(name, value, needed=False):
    """value as the command line names a file, None for None or False (no such file) unless needed;
    TypeError for anything else: open(False) would be standard input."""
    if not needed and (value is None or (_is_bool(value) and not value)):
        return None
    if isinstance(value, (str, bytes, os.PathLike)):
        return os.fsdecode(value)
    raise TypeError(f"{name}: {value!r} is not a path: give a str or an os.PathLike"
                    + ("" if needed else ", or None for none"))


def _command_line(options):
    """talvane-batch's arguments for keyword options: dashes for underscores, True for a flag given,
    a tuple for a comma-separated value (start=(17, 0) is --start 17,0), a list of tuples or of
    texts for an option given once for each (gauge=[(5, 8, 101.5), ...], co=["TILED=YES", ...]),
    a path for a file, None or False for no file."""
    arguments = []
    for name, value in options.items():
        if name in _PATHS:
            path = _path(name, value)
            arguments += [] if path is None else ["--" + name, path]
            continue
        flag = _is_bool(value) and name not in _TUPLES
        if value is None or (flag and not value):
            continue
        option = "--" + name.replace("_", "-")
        if flag:
            arguments.append(option)
        else:
            for each in _values(name, value):
                arguments += [option, _option_text(name, each)]
    return arguments


class _BesideTheResult:
    def __repr__(self):
        return "<beside the result>"


_BESIDE_THE_RESULT = _BesideTheResult()


def fill_files(*, mask, centerline, start=None, start_altitude, end_altitude, output=None,
               report=_BESIDE_THE_RESULT, **options):
    """Runs talvane-batch's whole computation on raster files and returns its report as a dict.

    Every option of talvane-batch is a keyword under its own name, dashes as underscores: mask,
    centerline, output, start=(line, column), start_altitude, end, end_altitude, size=(lines,
    columns), pixel_size, overwrite=True, trace, start_xy=(x, y), .... The result goes to output, by
    default beside the mask as <mask>_talvane.raw for a raw mask and <mask>_talvane.tif for any
    other, and the report to report, by default beside the result with the extension .json; None
    or False writes no report file (and so for trace, profile, ...). Nothing is printed unless
    quiet=False. Raises TypeError for a keyword that is no option (like is fill's, for arrays), a
    position that is not integers, a file named by anything but a path or a value the command line
    cannot hold, ValueError for a bad option and OSError for a file that cannot be read or written,
    with talvane-batch's messages. Ctrl+C stops the run with nothing written or replaced, as in fill.
    """
    _check_keywords("fill_files", options, _ARRAYS_ONLY)
    mask = _path("mask", mask, needed=True)
    if output is None:
        mask_path = pathlib.Path(mask)
        kind = ".raw" if mask_path.suffix.lower() == ".raw" else ".tif"
        output = mask_path.with_name(mask_path.stem + "_talvane" + kind)
    output = _path("output", output, needed=True)
    if report is _BESIDE_THE_RESULT:
        report = pathlib.Path(output).with_suffix(".json")
    arguments = _command_line({"quiet": True, **options, "mask": mask,
                               "centerline": _path("centerline", centerline, needed=True), "output": output,
                               "start": start, "start_altitude": start_altitude, "end_altitude": end_altitude,
                               "report": report})
    return json.loads(_talvane.run_batch(arguments))


def read(path, band=1, values=None):
    """Reads one band of a raster in any format GDAL reads as talvane reads its inputs.

    Returns a uint8 array of the raster's shape: 1 where the band's value counts (and is not the
    band's nodata), 0 elsewhere, ready for fill. band: 1 for the first. values: the values that
    count, as river_values takes them ("1,255" or "1-255"); None, every value but 0. Raises
    OSError when the file cannot be opened or read, ValueError when the band does not exist or
    does not hold integers, or values is no such list. Raw rasters of the console program are
    numpy.fromfile's.
    """
    return _talvane.read_flags(str(pathlib.Path(_path("path", path, needed=True))), operator.index(band),
                               None if values is None else str(values))


def write(path, array, *, like=None, cloud_optimized=False, creation_options=(), overwrite=True):
    """Writes a 2-D array as a raster in the format of the name's extension (GeoTIFF for .tif).

    array: integers, written as int32 with nodata -99999 (fill's centimetres), or floats, written
        as float64 with nodata NaN (FillResult.metres()).
    like: a raster of the array's shape whose georeferencing and coordinate system the file takes;
        None: none.
    cloud_optimized: a Cloud-Optimized GeoTIFF (the name must end in .tif or .tiff).
    creation_options: NAME=VALUE strings for GDAL's driver, over talvane's defaults.
    overwrite: True replaces an existing file (and the files its format writes beside it: a .hdr,
        a .prj); False refuses it, as fill_files does without overwrite=True.

    Written as talvane-batch writes a GIS result: under a hidden temporary name beside path, with
    the files the format writes beside it (found by a small trial write first), all named only
    once complete. A write that fails (a full disk, a bad option, a driver's error, a
    KeyboardInterrupt) leaves nothing, and an existing file stays as it was; a format whose files
    cannot be renamed whole (.kml, .vrt), or that loses like's geotransform (a rotated grid in
    .asc), is refused before anything is written, with talvane-batch's message and the drivers
    that can write the array; one that loses only its coordinate system (.ers, .xyz) is a
    TalvaneWarning.
    Raises TypeError for an array that is neither integer nor float, ValueError for a shape like's
    raster does not have, an unknown or refused format or a bad option, OSError when the file
    cannot be written or exists and overwrite is False.
    """
    if not isinstance(array, numpy.ndarray):
        raise TypeError(f"array: a numpy array is needed, not {type(array).__name__}")
    _check_shape("array", array)
    path = str(pathlib.Path(_path("path", path, needed=True)))
    like = _path("like", like)
    like = None if like is None else str(pathlib.Path(like))
    options = [str(option) for option in creation_options]
    if array.dtype.kind in "iu":
        info = numpy.iinfo(numpy.int32)
        if array.size and (array.min() < info.min or array.max() > info.max):
            raise ValueError(f"array: values from {array.min()} to {array.max()} do not fit in int32")
        lost = _talvane.write_centimetres(path, numpy.ascontiguousarray(array, numpy.int32), NO_VALUE,
                                          like, bool(cloud_optimized), options, bool(overwrite))
    elif array.dtype.kind == "f":
        lost = _talvane.write_metres(path, numpy.ascontiguousarray(array, numpy.float64), numpy.nan,
                                     like, bool(cloud_optimized), options, bool(overwrite))
    else:
        raise TypeError(f"array: an array of {array.dtype} cannot be written; it needs integers or floats")
    if lost:
        warnings.warn(lost, TalvaneWarning, stacklevel=2)
