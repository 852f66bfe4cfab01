"""Rasters as the package takes them, numpy arrays or xarray DataArrays, and results put back on
the DataArray's coordinates with its coordinate system, transform and nodata (through rioxarray)."""

import sys
from typing import Any, NamedTuple, Optional, Tuple

import numpy

from ._errors import InputError

# Where a raster lies: its GDAL geotransform (None without one) and its coordinate system's WKT
# ("" without one).
Grid = Tuple[Optional[Tuple[float, ...]], str]


class Raster(NamedTuple):
    values: numpy.ndarray  # lines x columns, integers or booleans in the machine's byte order
    grid: Optional[Grid]  # a DataArray's, when it has spatial coordinates
    template: Any  # the 2-D DataArray whose dimensions and coordinates results take, or None


def is_data_array(value: Any) -> bool:
    xarray = sys.modules.get("xarray")  # a DataArray exists only once xarray is imported
    return xarray is not None and isinstance(value, xarray.DataArray)


def _with_rio() -> None:
    try:
        import rioxarray  # noqa: F401  (registers the .rio accessor)
    except ImportError as missing:
        raise ImportError("a DataArray's coordinate system and transform are read with rioxarray, which is not "
                          "installed (Debian: python3-rioxarray)") from missing


def check_shape(name: str, array: Any) -> None:
    if array.ndim != 2:
        raise InputError(f"{name}: an array of {array.ndim} dimension{'' if array.ndim == 1 else 's'}; "
                         "a raster has 2 (lines, columns)")
    if array.size == 0:
        raise InputError(f"{name}: an empty array of {array.shape[0]} lines and {array.shape[1]} columns")


def _native(name: str, array: numpy.ndarray) -> numpy.ndarray:
    """The array, read where it lies whatever its strides, unless its bytes are in the other order."""
    if array.dtype.kind not in "biu":
        raise TypeError(f"{name}: an array of {array.dtype} cannot be a raster; "
                        "it needs an integer or boolean dtype (a pixel counts where it is not 0)")
    check_shape(name, array)
    if not array.dtype.isnative:
        return array.astype(array.dtype.newbyteorder("="))
    return array


def _plane(name: str, array: Any) -> Tuple[Any, bool]:
    """The DataArray with a band dimension of one band left out, lines before columns, and whether
    rioxarray finds its x and y."""
    from rioxarray.exceptions import MissingSpatialDimensionError
    if array.ndim == 3 and "band" in array.dims:
        if array.sizes["band"] != 1:
            raise InputError(f"{name}: a DataArray of {array.sizes['band']} bands; select one, such as "
                             f"{name}.sel(band=1)")
        array = array.squeeze("band", drop=True)
    check_shape(name, array)
    try:
        return array.transpose(array.rio.y_dim, array.rio.x_dim), True
    except MissingSpatialDimensionError:  # a plain raster, as it is
        return array, False


def _grid_of(array: Any) -> Grid:
    spatial = array.rio.x_dim in array.coords and array.rio.y_dim in array.coords
    transform = array.rio.transform() if spatial or array.rio.grid_mapping in array.coords else None
    crs = array.rio.crs
    return (None if transform is None else tuple(transform.to_gdal()), "" if crs is None else crs.to_wkt())


def _counted_values(name: str, array: Any) -> numpy.ndarray:
    """The DataArray's values as the run reads them: computed once if dask holds them, the band's
    nodata never counting, a band decoded to floats (NaN where nodata) back to integers."""
    values = numpy.asarray(array)
    nodata = array.rio.nodata
    stored = numpy.dtype(array.encoding.get("dtype", values.dtype))
    if values.dtype.kind == "f" and stored.kind in "biu":
        values = numpy.where(numpy.isnan(values), 0, values).astype(stored)
    elif nodata is not None and not numpy.isnan(nodata) and nodata != 0 and values.dtype.kind in "biu":
        nodata_pixels = values == nodata
        if nodata_pixels.any():
            values = numpy.where(nodata_pixels, 0, values)
    return _native(name, values)


def spatial_plane(name: str, array: Any) -> Tuple[Any, Optional[Grid]]:
    """The DataArray as a raster (a band dimension of one band left out, lines before columns) and
    its grid when rioxarray finds its x and y."""
    _with_rio()
    plane, spatial = _plane(name, array)
    return plane, _grid_of(plane) if spatial else None


def read_raster(name: str, value: Any) -> Raster:
    """A raster fill takes: a 2-D integer or boolean numpy array, or a DataArray of one."""
    if is_data_array(value):
        plane, grid = spatial_plane(name, value)
        return Raster(_counted_values(name, plane), grid, plane)
    if not isinstance(value, numpy.ndarray):
        raise TypeError(f"{name}: a numpy array or an xarray DataArray is needed, not {type(value).__name__}")
    return Raster(_native(name, value), None, None)


def _pixel_centres(geotransform: Tuple[float, ...], lines: int, columns: int) -> dict[str, numpy.ndarray]:
    x0, dx, _, y0, _, dy = geotransform
    return {"y": y0 + (numpy.arange(lines) + 0.5) * dy, "x": x0 + (numpy.arange(columns) + 0.5) * dx}


def data_array(values: numpy.ndarray, template: Any, grid: Optional[Grid], name: str, attrs: dict[str, str]) -> Any:
    """values as a DataArray on the template's dimensions and coordinates, or else on grid's (dims y
    and x), with its coordinate system, transform and NaN for nodata."""
    import xarray
    _with_rio()
    if template is not None:
        coords = {key: coordinate for key, coordinate in template.coords.items()
                  if set(coordinate.dims) <= set(template.dims)}
        array = xarray.DataArray(values, dims=template.dims, coords=coords, name=name, attrs=attrs)
    else:
        geotransform = grid[0] if grid else None
        unrotated = geotransform is not None and geotransform[2] == 0 and geotransform[4] == 0
        coords = _pixel_centres(geotransform, *values.shape) if unrotated else None
        array = xarray.DataArray(values, dims=("y", "x"), coords=coords, name=name, attrs=attrs)
    # In place: the array is this function's own, and a copy would copy its values.
    if grid:
        geotransform, wkt = grid
        if wkt:
            array.rio.write_crs(wkt, inplace=True)
        if geotransform is not None:
            from affine import Affine
            array.rio.write_transform(Affine.from_gdal(*geotransform), inplace=True)
    return array.rio.write_nodata(numpy.nan, encoded=False, inplace=True)


def distance_units(grid: Optional[Grid]) -> str:
    """The unit of distances on the grid: its coordinate system's linear unit ("m" for metres), "m"
    along the ground on a grid in longitude and latitude, or "pixel" (pixel sizes) on a grid
    without a geotransform."""
    if grid is None or grid[0] is None:
        return "pixel"
    if not grid[1]:
        return "map unit"
    from rasterio.crs import CRS
    crs = CRS.from_wkt(grid[1])
    if crs.is_geographic:
        return "m"
    unit = crs.linear_units
    return {"metre": "m", "meter": "m", "unknown": "map unit"}.get(unit, unit)
