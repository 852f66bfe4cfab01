"""talvane.fill: the run on arrays or DataArrays, and the result it returns."""

import io
import json
import os
import warnings
from typing import Any, Callable, NamedTuple, Optional, Tuple, Union

import numpy

from . import _talvane
from ._errors import InputError, TalvaneWarning, raised_in_python_words
from ._grids import Grid, data_array, distance_units, is_data_array, read_raster, spatial_plane
from ._options import check_keywords, command_line, keyword_docs, path_text

NO_VALUE = -99999
"""The centimetre value of a pixel without an altitude."""

Position = Tuple[int, int]
PathLike = Union[str, os.PathLike]
Progress = Callable[[str, float], Any]


class FillResult:
    """What talvane.fill returns: the water surface, the walked path, the chainage, the profile
    and the run's facts.

    Attributes
    ----------
    centimetres : numpy.ndarray of int32
        The altitude in whole centimetres on the mask's shape, -99999 where there is none: byte for
        byte talvane-batch's raw result.
    metres : numpy.ndarray of float32
        The altitude in metres, NaN where there is none: the values of talvane-batch's Float32
        result.
    surface : xarray.DataArray
        ``metres`` (the same array, not a copy) on the mask's coordinates (a DataArray mask's or
        grid's, or like's grid), with the coordinate system, the transform and NaN as nodata:
        ``surface.plot()`` and ``surface.rio.to_raster("surface.tif")`` work at once. Needs
        xarray and rioxarray.
    chainage : xarray.DataArray or None
        Every valued river pixel's distance along the channel from the start, float32, NaN
        elsewhere, as talvane-batch's Float32 chainage holds it: in map units on a georeferenced
        grid (units attribute "m" for metres), in metres along the ground on one in longitude and
        latitude, in pixel sizes (units "pixel") on arrays alone.
        None unless the network walk ran.
    profile : pandas.DataFrame or None
        One row per valued centerline pixel, the route first, then each branch: the columns of
        talvane-batch's --profile CSV (branch, line, column, x and y on a georeferenced grid, the
        distance in pixel sizes and in map units, both metres along the ground on a grid in
        longitude and latitude, altitude_m, gauge, the gauge's name; with a DEM,
        dem_m, its sample, and level_m, the level fitted). None unless the network walk ran. Needs
        pandas.
    rem : xarray.DataArray or None
        With a DEM: every DEM pixel's height above the river, the DEM less the water surface
        carried beyond the river, float32 metres, NaN where there is none. None without a DEM.
    depth : xarray.DataArray or None
        With a DEM: the water surface less the DEM on river pixels, float32 metres, NaN elsewhere.
    path : numpy.ndarray of int32, N x 2
        The line and column of each centerline point the walk valued, from the start point on.
    report : dict
        The run's facts, the same dict as talvane-batch's JSON report (its output paths None).
    """

    __slots__ = ("_centimetres", "path", "report", "_chainage", "_profile_text", "_grid", "_template", "_made",
                 "_rem", "_depth")

    def __init__(self, centimetres: numpy.ndarray, path: numpy.ndarray, report: dict[str, Any],
                 chainage: Optional[numpy.ndarray] = None, profile_text: Optional[str] = None,
                 grid: Optional[Grid] = None, template: Any = None, rem: Optional[numpy.ndarray] = None,
                 depth: Optional[numpy.ndarray] = None):
        self._rem = rem
        self._depth = depth
        self._centimetres = centimetres
        self.path = path
        self.report = report
        self._chainage = chainage
        self._profile_text = profile_text
        self._grid = grid
        self._template = template
        self._made: dict[str, Any] = {}

    def _once(self, name: str, make: Callable[[], Any]) -> Any:
        if name not in self._made:
            self._made[name] = make()
        return self._made[name]

    @property
    def centimetres(self) -> numpy.ndarray:
        return self._centimetres

    @property
    def metres(self) -> numpy.ndarray:
        return self._once("metres", lambda: _talvane.metres_of(self._centimetres))

    @property
    def surface(self) -> Any:
        return self._once("surface", lambda: data_array(self.metres, self._template, self._grid, "surface",
                                                        {"units": "m", "long_name": "water surface altitude"}))

    def _optional_array(self, name: str, values: Any, attrs: dict) -> Any:
        """An array the run wrote only when asked, on the mask's grid; None when it was not asked for."""
        if values is None:
            return None
        return self._once(name, lambda: data_array(values, self._template, self._grid, name, attrs))

    @property
    def chainage(self) -> Any:
        return self._optional_array("chainage", self._chainage,
                                    {"units": distance_units(self._grid), "long_name": "distance along the channel"})

    @property
    def rem(self) -> Any:
        return self._optional_array("rem", self._rem, {"units": "m", "long_name": "height above the water surface"})

    @property
    def depth(self) -> Any:
        return self._optional_array("depth", self._depth, {"units": "m", "long_name": "water depth"})

    @property
    def profile(self) -> Any:
        if self._profile_text is None:
            return None

        def read() -> Any:
            import pandas
            return pandas.read_csv(io.StringIO(self._profile_text))
        return self._once("profile", read)

    def __repr__(self) -> str:
        lines, columns = self._centimetres.shape
        return (f"<FillResult {lines} x {columns}: {self.report['river_pixels_filled']} river pixels filled, "
                f"path of {len(self.path)} points>")


_FILES_ONLY = {name: "applies to files only (talvane.fill_files): " + why for name, why in {
    "output": "fill returns the result as an array; talvane.write writes it",
    "mask_band": "fill reads the array it is given; talvane.read(path, band) reads one band of a file",
    "centerline_band": "fill reads the array it is given; talvane.read(path, band) reads one band of a file",
    "size": "it stands in for the descriptor of a raw file; an array has its shape",
    "threads": "threads read raw files in bands of lines; fill reads the arrays on the calling thread "
               "(fill rivers on several threads to use more cores)",
}.items()}


def fill(mask: Any, centerline: Any = None, *, start: Optional[Position] = None,
         start_altitude: Optional[float] = None, end: Optional[Position] = None, end_altitude: Optional[float] = None,
         like: Optional[PathLike] = None, grid: Any = None, progress: Optional[Progress] = None, dem: Any = None,
         **options: Any) -> FillResult:
    like = path_text("like", like)
    polygons = isinstance(mask, (str, bytes, os.PathLike))
    mask_raster = None if polygons else read_raster("mask", mask)
    on = _polygons_grid(grid) if polygons else _no_grid(grid)
    lines_file = isinstance(centerline, (str, bytes, os.PathLike))
    centerline_raster = None if lines_file or centerline is None else read_raster("centerline", centerline)
    shape = on.shape if on is not None else None if mask_raster is None else mask_raster.values.shape
    if centerline_raster is not None and shape is not None and shape != centerline_raster.values.shape:
        (a, b), (c, d) = shape, centerline_raster.values.shape
        raise InputError(f"mask and centerline: mismatched sizes, {a} x {b} against {c} x {d}")
    check_keywords("fill", options, _FILES_ONLY, own=("like", "grid", "progress", "dem"))
    for name in _ARRAYS_OF_A_DEM:
        if name in options:
            raise TypeError(f"{name}: {_ARRAYS_OF_A_DEM[name]}")
    shaping = [name for name in options if name.startswith(("dem_", "rem_"))]
    if dem is None and shaping:
        raise TypeError(f"{shaping[0]}: shapes the levels or the relief fitted to a DEM; give dem=")
    dem_values = None if dem is None else _metres("dem", dem)
    own_grid = on.grid if on is not None else None if mask_raster is None else mask_raster.grid
    if like is not None and own_grid is not None:
        raise InputError(f"like: the {'grid' if polygons else 'mask'} is a DataArray with coordinates of its own; "
                         "like gives a grid to numpy arrays")
    if polygons and on is None:
        like = path_text("grid", grid, needed=True)
    arguments = command_line(dict(start=start, start_altitude=start_altitude, end=end, end_altitude=end_altitude,
                                  **options))
    with raised_in_python_words():
        out = _talvane.fill_arrays(path_text("mask", mask) if polygons else mask_raster.values,
                                   path_text("centerline", centerline) if lines_file
                                   else None if centerline_raster is None else centerline_raster.values,
                                   arguments, like, own_grid,
                                   None if centerline_raster is None else centerline_raster.grid,
                                   None if on is None else on.shape, True, progress, dem_values)
    report = json.loads(out["report"])
    for warning in report["warnings"]:
        warnings.warn(warning, TalvaneWarning, stacklevel=2)
    template = on.template if on is not None else None if mask_raster is None else mask_raster.template
    return FillResult(out["centimetres"], out["path"], report, out["chainage"], out["profile"],
                      None if out["grid"] is None else (out["grid"][0], out["grid"][1]), template, out["rem"],
                      out["depth"])


# What talvane-batch writes as files with a DEM, and fill gives back otherwise.
_ARRAYS_OF_A_DEM = {
    "rem": "fill returns it as result.rem",
    "depth": "fill returns it as result.depth",
    "centerline_out": "talvane.centerline returns the drawn centerline as an array",
    "rem_quicklook": "applies to files only (talvane.fill_files): fill returns result.rem to picture",
}


def _metres(name: str, value: Any) -> numpy.ndarray:
    """A DEM as fill takes it: float32 metres, C-contiguous, NaN for no value (a DataArray's
    nodata too)."""
    if is_data_array(value):
        plane, _ = spatial_plane(name, value)
        nodata = plane.rio.nodata
        values = numpy.asarray(plane.values, dtype=numpy.float32)
        if nodata is not None and not numpy.isnan(nodata):
            values = numpy.where(values == numpy.float32(nodata), numpy.float32(numpy.nan), values)
        return numpy.ascontiguousarray(values)
    if not isinstance(value, numpy.ndarray):
        raise TypeError(f"{name}: a numpy array or an xarray DataArray is needed, not {type(value).__name__}")
    if value.dtype.kind not in "iuf":
        raise TypeError(f"{name}: an array of {value.dtype} cannot be a DEM; it needs numbers, metres")
    return numpy.ascontiguousarray(value, dtype=numpy.float32)


def centerline(mask: Any, start: Position, end: Position, *, tributaries: Any = (), snap: float = 0.0) -> numpy.ndarray:
    """The centerline drawn from the mask: a uint8 array of its shape, 1 on the centerline.

    The path through the river pixels (where the mask equals 1) from start to end, each (line,
    column), that keeps farthest from the banks, 8-connected and one pixel wide, around islands
    rather than across them; and from each of tributaries, (line, column) each, the path to the
    network drawn before it. A point off the river is drawn from the nearest river pixel at most
    snap pixels away. Raises InputError (a ValueError) when a point is farther from every river
    pixel or no chain of river pixels links it to the start, TypeError for a mask that is not
    integers or booleans or a point that is not two integers.
    """
    raster = read_raster("mask", mask)
    if isinstance(snap, bool) or not isinstance(snap, (int, float)) or not snap >= 0:
        raise TypeError(f"snap: {snap!r} is not a distance of 0 or more")
    with raised_in_python_words():
        return _talvane.draw_centerline(raster.values, _pixel("start", start), _pixel("end", end),
                                        [_pixel("tributaries", t) for t in tributaries], float(snap))


def _pixel(name: str, value: Any) -> Position:
    if (not isinstance(value, (tuple, list, numpy.ndarray)) or len(value) != 2 or
            not all(isinstance(v, (int, numpy.integer)) and not isinstance(v, (bool, numpy.bool_)) for v in value)):
        raise TypeError(f"{name}: {value!r} is not (line, column), two integers")
    return int(value[0]), int(value[1])


class _BurningGrid(NamedTuple):
    shape: Tuple[int, int]
    grid: Grid
    template: Any  # the DataArray whose coordinates results take


def _polygons_grid(grid: Any) -> Optional[_BurningGrid]:
    """The grid a mask of polygon layers is burned onto when it is a DataArray; None for a raster
    file's, which the run reads."""
    if grid is None:
        raise InputError("grid: a mask of polygon layers is burned onto a grid: give grid, a georeferenced "
                         "DataArray or raster file")
    if not is_data_array(grid):
        return None
    plane, own = spatial_plane("grid", grid)
    if own is None or own[0] is None:
        raise InputError("grid: a DataArray without coordinates gives no grid to burn polygons onto")
    return _BurningGrid(plane.shape, own, plane)


def _no_grid(grid: Any) -> None:
    if grid is not None:
        raise InputError("grid: gives the grid of a mask of polygon layers; an array mask lies on its own grid "
                         "(like gives one to numpy arrays)")
    return None


fill.__doc__ = """Walks the centerline from its lower end and fills the river with water-surface altitudes.

Parameters
----------
mask : numpy.ndarray, xarray.DataArray or path
    The river mask, 2-D integers or booleans; a pixel is river where it is not 0, or holds one of
    ``river_values`` ("1,255" or "1-255"); with ``like_console=True``, where it equals 1. A DataArray (as
    ``rioxarray.open_rasterio`` gives it, a band dimension of one band left out) brings its
    coordinate system and transform: ends, gauges and a centerline in map coordinates need no
    ``like``, and the results lie on its coordinates. A DataArray held by dask is computed once, as
    a whole: the fill is global. A band's nodata never counts as river. numpy arrays are read where
    they lie, whatever their layout; neither input is ever changed. Or the path of a file of
    polygon layers, burned onto ``grid``.
centerline : numpy.ndarray, xarray.DataArray or path, optional
    The centerline on the mask's grid, the same way (see ``centerline_values``), or the path of a file of line
    layers (GeoPackage, Shapefile, GeoJSON, ...) burned onto a georeferenced mask's grid. None
    draws one from the mask, from start to end and from each of ``tributary=[(line, column), ...]``.
start, end : (line, column), optional
    The centerline's lower end, where the walk starts (line 0 is the top), and its upper end;
    ``start_xy=(x, y)`` and ``end_xy`` give them in map coordinates instead.
start_altitude, end_altitude : float, optional with a DEM
    Metres at the lower and the upper end, the upper not below the lower.
dem : numpy.ndarray or xarray.DataArray, optional
    A DEM on the mask's grid, metres, NaN (or a DataArray's nodata) where it has no value
    (``talvane.read_dem`` reads one onto a raster's grid): the centerline's levels are fitted to
    it, the given altitudes and gauges held, and ``result.rem`` and ``result.depth`` filled in.
like : path, optional
    A raster file of the arrays' size whose georeferencing numpy arrays share.
grid : xarray.DataArray or path, optional
    For a mask of polygon layers, the grid they are burned onto (a pixel is river where its centre
    lies inside a polygon): a georeferenced DataArray, whose coordinates the results then take, or
    a raster file (a DEM, say), whose size, geotransform and coordinate system they take.
progress : callable(stage, fraction), optional
    Told of the run as it goes: the stage ("reading", "walking", "filling", "writing", ...) and the
    fraction of it done, 0 to 1, from the calling thread. An exception it raises stops the run,
    leaves no file written, and comes out of fill as it was raised.

Other Parameters
----------------
{options}

Returns
-------
FillResult

Raises
------
InputError
    (a ValueError) A value the run cannot use: an array of a wrong shape, rasters on different
    grids, a point outside, altitudes out of order, a centerline the walk cannot start on.
FileError
    (an OSError) A file that cannot be read or written, or that exists without overwrite=True.
TypeError
    A keyword that is no option (or one of files only), an array that is not integers, a position
    that is not integers, a value no option can hold.

Warns
-----
TalvaneWarning
    What the run went on after (a dead end, a start point off the centerline); also in
    ``report["warnings"]``.

KeyboardInterrupt
    Ctrl+C stops the run with none of its files written (InterruptedError off the main thread).

Notes
-----
The computation releases the interpreter's lock: threads fill rivers in parallel.
""".format(options=keyword_docs(left_out=("mask", "centerline", "start", "start_altitude", "end", "end_altitude",
                                          "quiet", "dem", *_FILES_ONLY, *_ARRAYS_OF_A_DEM)))
