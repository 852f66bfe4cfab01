"""DataArrays in and out: a rioxarray raster of the sample river in, a georeferenced water surface,
chainage and profile out, each against talvane-batch on the same GeoTIFFs."""

import json
import subprocess

import dask.array
import numpy
import pandas
import pytest
import rioxarray
import xarray

import talvane
from conftest import SOURCE_DIR



def read_back(path):
    """A raster file's values (float64, NaN for nodata), geotransform and coordinate system, as GDAL reads them."""
    info = json.loads(subprocess.run(["gdalinfo", "-json", str(path)], check=True, capture_output=True,
                                     text=True).stdout)
    back = path.with_suffix(".back")
    subprocess.run(["gdal_translate", "-q", "-of", "ENVI", "-ot", "Float64", str(path), str(back)], check=True)
    values = numpy.fromfile(back).reshape(info["size"][1], info["size"][0])
    nodata = info["bands"][0].get("noDataValue")
    if nodata is not None and nodata != "NaN":
        values[values == nodata] = numpy.nan
    return values, info["geoTransform"], info["coordinateSystem"]["wkt"], info["bands"][0]["type"]


def opened(path):
    return rioxarray.open_rasterio(path)


def test_a_rioxarray_raster_in_a_georeferenced_surface_out(gis_river, batch_outputs, tmp_path):
    batch = batch_outputs(*gis_river.batch_arguments(), "--walk", "network", "--profile", "profile.csv",
                          "--chainage", "chainage.tif")
    mask = opened(gis_river.mask_path)
    result = talvane.fill(mask, opened(gis_river.centerline_path), **gis_river.ends)

    batch_surface, transform, wkt, _ = read_back(batch / "result.tif")
    surface = result.surface
    assert surface.dims == ("y", "x") and surface.dtype == numpy.float32
    assert numpy.array_equal(surface.x, mask.x) and numpy.array_equal(surface.y, mask.y)
    assert surface.rio.crs == mask.rio.crs and surface.rio.transform() == mask.rio.transform()
    assert numpy.isnan(surface.rio.nodata) and surface.attrs["units"] == "m"
    assert numpy.array_equal(surface.values, batch_surface.astype(numpy.float32), equal_nan=True)

    surface.rio.to_raster(tmp_path / "surface.tif")
    written, written_transform, written_wkt, band_type = read_back(tmp_path / "surface.tif")
    assert (written_transform, written_wkt, band_type) == (transform, wkt, "Float32")
    assert numpy.array_equal(written, surface.values, equal_nan=True)
    surface.plot()

    # Chainage in metres as talvane-batch's Float32 GeoTIFF holds it; the profile as the CSV reads.
    batch_chainage = read_back(batch / "chainage.tif")[0]
    assert result.chainage.attrs["units"] == "m" and result.chainage.rio.crs == mask.rio.crs
    assert numpy.array_equal(result.chainage.values, batch_chainage.astype(numpy.float32), equal_nan=True)
    pandas.testing.assert_frame_equal(result.profile, pandas.read_csv(batch / "profile.csv"))
    assert list(result.profile.columns[:5]) == ["branch", "line", "column", "x", "y"]


def test_the_gis_sample_as_rioxarray_opens_it_as_talvane_batch_fills_it(batch_outputs):
    """A 255 mask, a centerline of line features, named gauges, one snapped onto the centerline."""
    sample = SOURCE_DIR / "samples" / "gis"
    ends = dict(start_xy=(640002.5, 4930502.5), start_altitude=149.17, end_xy=(641197.5, 4930502.5),
                end_altitude=151.45)
    batch = batch_outputs("--mask", str(sample / "river_mask.tif"), "--centerline", str(sample / "centerline.geojson"),
                          "--start-xy", "%r,%r" % ends["start_xy"], "--start-altitude", repr(ends["start_altitude"]),
                          "--end-xy", "%r,%r" % ends["end_xy"], "--end-altitude", repr(ends["end_altitude"]),
                          "--gauges", str(sample / "gauges.csv"), "--snap", "20", "--profile", "profile.csv")
    result = talvane.fill(opened(sample / "river_mask.tif"), sample / "centerline.geojson",
                          gauges=sample / "gauges.csv", snap=20, **ends)
    assert numpy.array_equal(result.surface.values, read_back(batch / "result.tif")[0].astype(numpy.float32),
                             equal_nan=True)
    pandas.testing.assert_frame_equal(result.profile, pandas.read_csv(batch / "profile.csv"))
    named = result.profile.dropna(subset=["gauge_name"]).set_index("gauge_name")["altitude_m"]
    assert named.to_dict() == {"Pont Vieux": 150.23, "Moulin de la Roche": 151.23}


def test_a_dask_backed_input_is_computed_once(gis_river):
    computed = []

    def counted(block):
        computed.append(block.shape)
        return block

    mask = opened(gis_river.mask_path)
    lazy = mask.copy(data=dask.array.from_array(mask.values, chunks=(1, 10, 25)).map_blocks(
        counted, meta=numpy.array((), mask.dtype)))
    expected = talvane.fill(mask, opened(gis_river.centerline_path), **gis_river.ends)
    result = talvane.fill(lazy, opened(gis_river.centerline_path), **gis_river.ends)
    assert len(computed) == 6  # each of the 3 x 2 blocks once
    assert numpy.array_equal(result.centimetres, expected.centimetres)
    assert result.surface.rio.transform() == mask.rio.transform()


# Each form of the sample's rasters must give the GeoTIFFs' result.
FORMS = {
    "2-D, no band": lambda a, path: a.squeeze("band", drop=True),
    "x before y": lambda a, path: a.squeeze("band", drop=True).transpose("x", "y"),
    "masked, decoded to floats": lambda a, path: rioxarray.open_rasterio(path, masked=True),
    "numpy values with like": lambda a, path: a.values[0],
}


@pytest.mark.parametrize("form", FORMS.values(), ids=FORMS.keys())
def test_every_form_of_the_rasters_gives_one_result(gis_river, form):
    expected = talvane.fill(opened(gis_river.mask_path), opened(gis_river.centerline_path), **gis_river.ends)
    like = dict(like=gis_river.mask_path) if form is FORMS["numpy values with like"] else {}
    result = talvane.fill(form(opened(gis_river.mask_path), gis_river.mask_path),
                          form(opened(gis_river.centerline_path), gis_river.centerline_path), **gis_river.ends, **like)
    assert numpy.array_equal(result.centimetres, expected.centimetres)
    assert result.surface.rio.transform() == expected.surface.rio.transform()
    assert result.surface.rio.crs == expected.surface.rio.crs
    assert numpy.array_equal(result.surface.x, expected.surface.x)


def test_a_band_s_nodata_never_counts(gis_river, sample_river):
    # The centerline's pixels of value 1 are its nodata: none counts, as in a file.
    centerline = gis_river.grid_array(sample_river.centerline).rio.write_nodata(1)
    with pytest.raises(talvane.InputError, match="holds no centerline pixel"):
        talvane.fill(opened(gis_river.mask_path), centerline, **gis_river.ends)


def test_line_layers_as_the_centerline_of_a_dataarray_mask(gis_river, batch_outputs):
    batch = batch_outputs(*gis_river.batch_arguments(gis_river.lines_path), "--walk", "network")
    result = talvane.fill(opened(gis_river.mask_path), gis_river.lines_path, **gis_river.ends)
    assert numpy.array_equal(result.metres, read_back(batch / "result.tif")[0].astype(numpy.float32), equal_nan=True)
    assert result.report["path_length"] == json.loads((batch / "report.json").read_text())["path_length"]


@pytest.mark.parametrize("grid", [lambda g: opened(g.mask_path), lambda g: g.mask_path], ids=["DataArray", "file"])
def test_a_mask_of_polygons_burned_onto_a_grid_as_talvane_batch_burns_it(gis_river, batch_outputs, grid):
    batch = batch_outputs(*gis_river.batch_arguments(gis_river.lines_path, gis_river.polygons_path),
                          "--grid", str(gis_river.mask_path))
    result = talvane.fill(gis_river.polygons_path, gis_river.lines_path, grid=grid(gis_river), **gis_river.ends)
    assert numpy.array_equal(result.metres, read_back(batch / "result.tif")[0].astype(numpy.float32), equal_nan=True)
    mask = opened(gis_river.mask_path)
    assert result.surface.rio.transform() == mask.rio.transform() and result.surface.rio.crs == mask.rio.crs
    assert numpy.array_equal(result.surface.x, mask.x)


def shifted(array, metres):
    return array.assign_coords(x=array.x + metres)


BAD_GRIDS = [
    # (mask, centerline, other keywords, message), each of the river
    (lambda g: opened(g.mask_path), lambda g: shifted(opened(g.centerline_path), 5), lambda g: {},
     "'mask' and 'centerline' differ in geotransform"),
    (lambda g: opened(g.mask_path), lambda g: opened(g.centerline_path).rio.write_crs("EPSG:32632"), lambda g: {},
     "'mask' and 'centerline' differ in coordinate system"),
    (lambda g: opened(g.mask_path), lambda g: opened(g.centerline_path), lambda g: dict(like="any.tif"),
     "like: the mask is a DataArray with coordinates of its own"),
    (lambda g: xarray.concat([opened(g.mask_path)] * 2, "band"), lambda g: opened(g.centerline_path), lambda g: {},
     "mask: a DataArray of 2 bands; select one, such as mask.sel(band=1)"),
    (lambda g: opened(g.mask_path).values[0], lambda g: g.lines_path, lambda g: {},
     "centerline: '{lines}' holds line layers, which are burned onto the mask's grid, and the mask has none"),
    (lambda g: opened(g.mask_path), lambda g: g.lines_path, lambda g: dict(walk="chain"),
     "centerline: '{lines}' holds line layers: walk them with walk=\"network\""),
    (lambda g: opened(g.mask_path), lambda g: g.mask_path, lambda g: {},
     "centerline: '{mask}' is no file of line layers that GDAL opens"),
    (lambda g: g.polygons_path, lambda g: g.lines_path, lambda g: {},
     "grid: a mask of polygon layers is burned onto a grid: give grid"),
    (lambda g: g.polygons_path, lambda g: g.lines_path, lambda g: dict(grid=xarray.DataArray(numpy.zeros((30, 50)))),
     "grid: a DataArray without coordinates gives no grid to burn polygons onto"),
    (lambda g: g.polygons_path, lambda g: opened(g.centerline_path)[0, :20], lambda g: dict(grid=opened(g.mask_path)),
     "mask and centerline: mismatched sizes, 30 x 50 against 20 x 50"),
    (lambda g: opened(g.mask_path), lambda g: g.centerline_path, lambda g: dict(grid=opened(g.mask_path)),
     "grid: gives the grid of a mask of polygon layers; an array mask lies on its own grid"),
]


@pytest.mark.parametrize("mask, centerline, keywords, message", BAD_GRIDS, ids=[b[3][:40] for b in BAD_GRIDS])
def test_grids_are_checked_as_for_files(gis_river, mask, centerline, keywords, message):
    with pytest.raises(talvane.InputError) as raised:
        talvane.fill(mask(gis_river), centerline(gis_river), **gis_river.ends, **keywords(gis_river))
    assert str(raised.value).startswith(message.format(lines=gis_river.lines_path, mask=gis_river.mask_path))


def test_numpy_results_lie_on_the_grid_of_like_or_on_none(gis_river, sample_river):
    on_like = talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends, like=gis_river.mask_path,
                           like_console=True)
    plain = talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends, like_console=True)
    mask = opened(gis_river.mask_path)
    assert on_like.surface.rio.crs == mask.rio.crs and on_like.surface.rio.transform() == mask.rio.transform()
    assert numpy.array_equal(on_like.surface.y, mask.y)
    assert plain.surface.dims == ("y", "x") and plain.surface.rio.crs is None
    assert numpy.array_equal(plain.surface.values, on_like.surface.values, equal_nan=True)
    # The console program's chain walk has no chainage, nor profile; on pixels alone the chainage is in pixel sizes.
    assert plain.chainage is None and plain.profile is None
    assert talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends).chainage.attrs["units"] == "pixel"
