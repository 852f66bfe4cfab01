"""talvane.read and talvane.write through the project's GDAL layer, on real GeoTIFFs."""

import json
import os
import signal
import subprocess
import sys
import textwrap

import numpy
import pytest

import talvane


def georeferencing(path):
    info = json.loads(subprocess.run(["gdalinfo", "-json", str(path)], check=True, capture_output=True,
                                     text=True).stdout)
    return info["geoTransform"], info["coordinateSystem"]["wkt"], info["bands"][0].get("noDataValue")


def band_type(path):
    info = json.loads(subprocess.run(["gdalinfo", "-json", str(path)], check=True, capture_output=True,
                                     text=True).stdout)
    return info["bands"][0]["type"]


def georeferenced(array, path):
    """The array as a GeoTIFF in UTM with 10 m pixels, its upper left corner at 500000, 4600300."""
    plain = path.with_name("plain-" + path.name)
    talvane.write(plain, array)
    subprocess.run(["gdal_translate", "-q", "-a_srs", "EPSG:32631", "-a_ullr", "500000", "4600300",
                    str(500000 + 10 * array.shape[1]), str(4600300 - 10 * array.shape[0]), str(plain), str(path)],
                   check=True)
    plain.unlink()
    return path


def values_of(path):
    back = path.with_suffix(".back")
    subprocess.run(["gdal_translate", "-q", "-of", "ENVI", "-ot", "Float64", str(path), str(back)], check=True)
    return numpy.fromfile(back)


@pytest.fixture
def georeferenced_mask(sample_river, tmp_path):
    """The sample mask as a GeoTIFF, drawn as GIS masks are: 255 for the river."""
    return georeferenced(numpy.where(sample_river.mask == 1, 255, 0), tmp_path / "mask.tif")


def test_read_gives_the_flags_fill_takes(sample_river, georeferenced_mask):
    flags = talvane.read(georeferenced_mask)
    assert flags.dtype == numpy.uint8 and numpy.array_equal(flags, sample_river.mask == 1)
    assert numpy.array_equal(talvane.read(georeferenced_mask, values="200-255"), flags)
    assert not talvane.read(georeferenced_mask, values="1").any()
    with pytest.raises(ValueError, match="values: '1-' is not a list of values or ranges such as 1,255 or 1-255"):
        talvane.read(georeferenced_mask, values="1-")
    result = talvane.fill(flags, sample_river.centerline, **sample_river.ends)
    assert numpy.array_equal(result.centimetres,
                             talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends).centimetres)


@pytest.mark.parametrize("values, nodata, kind", [
    (lambda r: r.centimetres, talvane.NO_VALUE, "Int32"),
    (lambda r: r.centimetres.astype(numpy.int16), talvane.NO_VALUE, "Int32"),
    (lambda r: r.metres, "NaN", "Float32"),
    (lambda r: r.metres.astype(numpy.float64), "NaN", "Float64"),
], ids=["centimetres", "int16", "metres", "float64"])
def test_write_takes_the_grid_of_like_and_keeps_floats_as_they_are(sample_river, georeferenced_mask, tmp_path,
                                                                   values, nodata, kind):
    result = talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends)
    written = tmp_path / "result.tif"
    talvane.write(written, values(result), like=georeferenced_mask)
    transform, wkt, written_nodata = georeferencing(written)
    assert (transform, wkt) == georeferencing(georeferenced_mask)[:2]
    assert written_nodata == nodata and band_type(written) == kind
    assert numpy.array_equal(values_of(written).reshape(30, 50), values(result).astype(float), equal_nan=True)


def test_write_puts_a_dataarray_on_its_own_grid(gis_river, sample_river, tmp_path):
    result = talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends, like=gis_river.mask_path)
    talvane.write(tmp_path / "surface.tif", result.surface)
    assert georeferencing(tmp_path / "surface.tif") == (*georeferencing(gis_river.mask_path)[:2], "NaN")
    assert numpy.array_equal(values_of(tmp_path / "surface.tif").reshape(30, 50), result.metres, equal_nan=True)
    with pytest.raises(talvane.InputError, match="like: the array is a DataArray with coordinates of its own"):
        talvane.write(tmp_path / "again.tif", result.surface, like=gis_river.mask_path)


def test_fill_files_on_geotiffs_writes_a_geotiff_beside_the_mask(sample_river, georeferenced_mask):
    centerline = georeferenced(sample_river.centerline.astype(numpy.int32), georeferenced_mask.with_name("cl.tif"))
    report = talvane.fill_files(mask=georeferenced_mask, centerline=centerline, **sample_river.ends)
    written = georeferenced_mask.with_name("mask_talvane.tif")
    assert report["output"] == str(written) and report["output_type"] == "Float32"
    assert georeferencing(written) == (*georeferencing(georeferenced_mask)[:2], "NaN")
    expected = talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends)
    assert numpy.array_equal(values_of(written), expected.metres.ravel(), equal_nan=True)
    talvane.fill_files(mask=georeferenced_mask, centerline=centerline, ot="Int32", overwrite=True, **sample_river.ends)
    assert georeferencing(written) == (*georeferencing(georeferenced_mask)[:2], talvane.NO_VALUE)
    assert numpy.array_equal(values_of(written), expected.centimetres.ravel().astype(float))


def test_fill_files_burns_a_polygon_mask_onto_the_grid_it_is_given(sample_river, georeferenced_mask):
    """The sample mask's river pixels as squares of the georeferenced grid, burned onto it with grid=."""
    centerline = georeferenced(sample_river.centerline.astype(numpy.int32), georeferenced_mask.with_name("cl.tif"))
    squares = [[[[500000 + 10 * j, 4600300 - 10 * i], [500010 + 10 * j, 4600300 - 10 * i],
                 [500010 + 10 * j, 4600290 - 10 * i], [500000 + 10 * j, 4600290 - 10 * i],
                 [500000 + 10 * j, 4600300 - 10 * i]]] for i, j in numpy.argwhere(sample_river.mask == 1).tolist()]
    polygons = georeferenced_mask.with_name("river.geojson")
    polygons.write_text(json.dumps({
        "type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}},
        "features": [{"type": "Feature", "properties": {}, "geometry": {"type": "MultiPolygon",
                                                                        "coordinates": squares}}]}))
    written = polygons.with_name("burned.tif")
    talvane.fill_files(mask=polygons, grid=georeferenced_mask, centerline=centerline, output=written,
                       **sample_river.ends)
    assert georeferencing(written) == (*georeferencing(georeferenced_mask)[:2], "NaN")
    expected = talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends)
    assert numpy.array_equal(values_of(written), expected.metres.ravel(), equal_nan=True)


@pytest.mark.parametrize("call, error, message", [
    (lambda d: talvane.read(d / "none.tif"), talvane.FileError, "cannot open '{d}/none.tif'"),
    (lambda d: talvane.read(d / "mask.tif", band=2), talvane.InputError, "'{d}/mask.tif' has no band 2: it has 1 band"),
    (lambda d: talvane.write(d / "out.tif", numpy.zeros((3, 50), numpy.int32), like=d / "mask.tif"), talvane.InputError,
     "like: '{d}/mask.tif' has 30 lines and 50 columns, the array 3 lines and 50 columns"),
    (lambda d: talvane.write(d / "out.nothing", numpy.zeros((3, 5))), talvane.InputError,
     "'{d}/out.nothing': no GDAL driver writes rasters named .nothing"),
    (lambda d: talvane.write(d / "none" / "out.tif", numpy.zeros((3, 5))), talvane.FileError,
     "cannot create a file in the directory of '{d}/none/out.tif': No such file or directory"),
    (lambda d: talvane.write(d / "out.tif", numpy.zeros((3, 5), bool)), TypeError,
     "array: an array of bool cannot be written; it needs integers or floats"),
    (lambda d: talvane.write(d / "out.tif", numpy.zeros((0, 5))), talvane.InputError,
     "array: an empty array of 0 lines and 5 columns"),
    (lambda d: talvane.write(d / "out.tif", numpy.full((2, 2), 2**40)), talvane.InputError,
     "array: values from 1099511627776 to 1099511627776 do not fit in int32"),
], ids=["missing file", "missing band", "like of another size", "unknown format", "missing folder", "bool",
        "empty", "beyond int32"])
def test_bad_files_and_arrays_raise_with_a_message(georeferenced_mask, call, error, message):
    directory = georeferenced_mask.parent
    with pytest.raises(error) as raised:
        call(directory)
    assert str(raised.value).startswith(message.format(d=directory))
    assert not (directory / "out.tif").exists()


def test_ends_in_map_coordinates_on_arrays_like_a_georeferenced_raster(sample_river, georeferenced_mask, tmp_path):
    # Pixel centres of the sample's ends on the mask's 10 m grid.
    start_xy, end_xy = (500005, 4600125), (500495, 4600145)
    by_pixel = talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends)
    by_map = talvane.fill(sample_river.mask, sample_river.centerline, start_xy=start_xy, end_xy=end_xy,
                          start_altitude=sample_river.ends["start_altitude"],
                          end_altitude=sample_river.ends["end_altitude"], like=georeferenced_mask,
                          quicklook=tmp_path / "quicklook.png")
    assert numpy.array_equal(by_map.centimetres, by_pixel.centimetres)
    assert by_map.report["start"] == {"line": 17, "column": 0, "x": 500005.0, "y": 4600125.0}
    assert by_map.report["end"] == {"line": 15, "column": 49, "x": 500495.0, "y": 4600145.0}
    assert (tmp_path / "quicklook.png").read_bytes().startswith(b"\x89PNG")

    with pytest.raises(ValueError) as raised:
        talvane.fill(sample_river.mask, sample_river.centerline, start_xy=start_xy, start_altitude=101.25,
                     end_altitude=103.6, like_console=True)
    assert "start_xy: (500005, 4600125) cannot be placed on the mask 'mask'" in str(raised.value)
    with pytest.raises(ValueError, match="like: '.*mask.tif' has 30 lines and 50 columns, the array 29 lines"):
        talvane.fill(sample_river.mask[1:], sample_river.centerline[1:], start=(0, 0), start_altitude=1,
                     end_altitude=2, like=georeferenced_mask, like_console=True)


def entries(directory):
    return sorted(path.name for path in directory.iterdir())


@pytest.mark.parametrize("name, values, like, files", [
    ("out.tif", lambda r: r.centimetres, True, ["out.tif"]),
    ("out.tif", lambda r: r.metres, False, ["out.tif"]),
    ("out.bil", lambda r: r.centimetres, True, ["out.bil", "out.bil.aux.xml", "out.hdr", "out.prj"]),
    ("out.bil", lambda r: r.centimetres, False, ["out.bil", "out.bil.aux.xml", "out.hdr"]),
], ids=["tif like", "tif metres", "bil like", "bil"])
def test_write_leaves_the_files_of_the_format_and_nothing_else(sample_river, georeferenced_mask, tmp_path, name,
                                                               values, like, files):
    result = talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends)
    out = tmp_path / "out"
    out.mkdir()
    talvane.write(out / name, values(result), like=georeferenced_mask if like else None)
    assert entries(out) == files
    assert numpy.array_equal(values_of(out / name).reshape(30, 50), values(result).astype(float), equal_nan=True)


def test_write_warns_of_a_format_that_loses_the_coordinate_system(georeferenced_mask, tmp_path):
    with pytest.warns(talvane.TalvaneWarning) as warned:
        talvane.write(tmp_path / "r.xyz", numpy.ones((30, 50), numpy.int32), like=georeferenced_mask)
    assert [str(w.message) for w in warned] == [
        f"'{tmp_path}/r.xyz': GDAL's XYZ driver does not keep the coordinate system EPSG:32631 (WGS 84 / UTM zone "
        "31N): the result is written without one"]
    info = json.loads(subprocess.run(["gdalinfo", "-json", str(tmp_path / "r.xyz")], check=True, capture_output=True,
                                     text=True).stdout)
    assert info["geoTransform"] == georeferencing(georeferenced_mask)[0] and "coordinateSystem" not in info


def test_write_warns_of_what_gdal_warns_of_naming_the_file(tmp_path):
    with pytest.warns(talvane.TalvaneWarning) as warned:
        talvane.write(tmp_path / "r.tif", numpy.ones((30, 50), numpy.float32), creation_options=["FOO=BAR"])
    assert [str(w.message) for w in warned] == [f"'{tmp_path}/r.tif': GDAL: driver GTiff does not support creation "
                                                "option FOO"]


def test_write_over_a_dataset_replaces_it_with_the_files_beside_it(georeferenced_mask, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    talvane.write(out / "r.bil", numpy.ones((30, 50), numpy.int32), like=georeferenced_mask)
    assert "r.prj" in entries(out)
    talvane.write(out / "r.bil", numpy.full((30, 50), 7, numpy.int32), overwrite=True)  # no coordinate system: no .prj
    assert entries(out) == ["r.bil", "r.bil.aux.xml", "r.hdr"]
    assert numpy.array_equal(values_of(out / "r.bil"), numpy.full(30 * 50, 7.0))


@pytest.mark.parametrize("name", ["out.kml", "out.vrt"])
def test_write_refuses_what_talvane_batch_refuses_with_its_message(batch_program, sample_river, tmp_path, name):
    batch = subprocess.run([batch_program, *sample_river.batch_arguments(), "--quiet", "--ot", "Float32",
                            "--output", str(tmp_path / name)], capture_output=True, text=True)
    assert batch.returncode == 1
    refusal = batch.stderr.splitlines()[-1].removeprefix("talvane-batch: ")
    with pytest.raises(ValueError) as raised:
        talvane.write(tmp_path / name, numpy.zeros((30, 50), numpy.float32))
    assert str(raised.value) == refusal
    assert entries(tmp_path) == []


EXISTING = b"a file of the user's"


@pytest.mark.parametrize("write, error, message", [
    (lambda p: talvane.write(p, numpy.zeros((3, 5)), creation_options=["BLOCKXSIZE=17"], overwrite=True), talvane.InputError,
     "GDAL's GTiff driver: cannot create '{p}' as GTiff"),
    (lambda p: talvane.write(p, numpy.zeros((3, 5))), talvane.FileError, "'{p}' already exists. Give overwrite=True to overwrite it."),
], ids=["bad creation option", "overwrite left False"])
def test_a_failed_write_keeps_the_existing_file(tmp_path, write, error, message):
    existing = tmp_path / "out.tif"
    existing.write_bytes(EXISTING)
    with pytest.raises(error) as raised:
        write(existing)
    assert str(raised.value).startswith(message.format(p=existing))
    assert entries(tmp_path) == ["out.tif"] and existing.read_bytes() == EXISTING


# Writes 64 MB of ill-compressible int32 over a GeoTIFF, compressed on one thread to take its time,
# under a file-size limit when one is given.
WRITER = textwrap.dedent("""
    import resource, sys, numpy, talvane
    if int(sys.argv[2]):
        resource.setrlimit(resource.RLIMIT_FSIZE, (int(sys.argv[2]),) * 2)
    values = (numpy.arange(4096 * 4096, dtype=numpy.int64) * 2654435761 % 2**31).reshape(4096, 4096)
    talvane.write(sys.argv[1], values, creation_options=["NUM_THREADS=1"], overwrite=True)
""")


def test_a_write_stopped_midway_keeps_the_existing_file(tmp_path):
    existing = tmp_path / "out.tif"
    existing.write_bytes(EXISTING)
    # Past the limit the writes fail with EFBIG (the interpreter ignores SIGXFSZ).
    limited = subprocess.run([sys.executable, "-c", WRITER, str(existing), "1000000"], capture_output=True, text=True)
    assert limited.returncode == 1 and f"talvane.FileError: cannot write '{existing}'" in limited.stderr
    assert entries(tmp_path) == ["out.tif"] and existing.read_bytes() == EXISTING

    # Ctrl+C once the temporary file is there, well before 64 MB are written.
    writer = subprocess.Popen([sys.executable, "-c", WRITER, str(existing), "0"], stderr=subprocess.PIPE, text=True)
    while not any(name.startswith(".out.") and name.endswith(".tif") and len(name) == len(".out.XXXXXX.tif")
                  for name in os.listdir(tmp_path)):
        assert writer.poll() is None
    writer.send_signal(signal.SIGINT)
    _, stderr = writer.communicate()
    # An uncaught KeyboardInterrupt ends the interpreter by SIGINT.
    assert writer.returncode == -signal.SIGINT and "KeyboardInterrupt" in stderr
    assert entries(tmp_path) == ["out.tif"] and existing.read_bytes() == EXISTING
