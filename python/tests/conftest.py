"""Fixtures of the Python tests: the real talvane-batch, the sample river, and generated rivers
from the shared river generator (written by bench/make_river), all in pytest's temporary directories."""

import json
import os
import pathlib
import subprocess

import numpy
import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("TALVANE_SOURCE_DIR", pathlib.Path(__file__).parents[2]))


def _program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} names no program (ctest sets it)")
    return path


class River:
    """A river on disk: its two rasters, their arrays, and its ends as fill's keywords."""

    def __init__(self, mask_path, centerline_path, ends):
        self.mask_path = pathlib.Path(mask_path)
        self.centerline_path = pathlib.Path(centerline_path)
        self.ends = ends
        lines, columns = (int(v) for v in self.mask_path.with_suffix(".txt").read_text().split()[:2])
        self.mask = numpy.fromfile(self.mask_path, dtype=numpy.uint8).reshape(lines, columns)
        self.centerline = numpy.fromfile(self.centerline_path, dtype=numpy.uint8).reshape(lines, columns)

    def batch_arguments(self):
        e = self.ends
        arguments = ["--mask", str(self.mask_path), "--centerline", str(self.centerline_path),
                     "--start", "%d,%d" % e["start"], "--start-altitude", repr(e["start_altitude"]),
                     "--end-altitude", repr(e["end_altitude"])]
        if e.get("end") is not None:
            arguments += ["--end", "%d,%d" % e["end"]]
        return arguments


def _ends_from_options(text):
    words = text.split()
    values = dict(zip(words[::2], words[1::2]))
    pair = lambda v: tuple(int(part) for part in v.split(","))
    return dict(start=pair(values["--start"]), start_altitude=float(values["--start-altitude"]),
                end=pair(values["--end"]), end_altitude=float(values["--end-altitude"]))


@pytest.fixture(scope="session")
def sample_river():
    directory = SOURCE_DIR / "images" / "sample"
    return River(directory / "river_mask.raw", directory / "river_centerline.raw",
                 dict(start=(17, 0), start_altitude=101.25, end=(15, 49), end_altitude=103.6))


@pytest.fixture(scope="session")
def make_river(tmp_path_factory):
    """make_river(side, seed): a generated side x side river in a directory of its own."""
    program = _program("TALVANE_MAKE_RIVER")

    def make(side, seed=1):
        directory = tmp_path_factory.mktemp(f"river-{side}-{seed}")
        printed = subprocess.run([program, str(side), str(directory), str(seed)], check=True,
                                 capture_output=True, text=True).stdout
        return River(directory / "mask.raw", directory / "centerline.raw", _ends_from_options(printed))

    return make


@pytest.fixture(scope="session")
def batch_program():
    """The path of the talvane-batch built with the package."""
    return _program("TALVANE_BATCH_BINARY")


@pytest.fixture(scope="session")
def run_batch(tmp_path_factory, batch_program):
    """run_batch(river, *arguments): talvane-batch's result raster (bytes) and report (dict)."""
    def run(river, *arguments):
        out = tmp_path_factory.mktemp("batch")
        subprocess.run([batch_program, *river.batch_arguments(), *arguments, "--output", str(out / "result.raw"),
                        "--report", str(out / "report.json"), "--quiet"], check=True, capture_output=True)
        return (out / "result.raw").read_bytes(), json.loads((out / "report.json").read_text())

    return run


class GisRiver:
    """The sample river on a UTM grid of 10 m pixels: GeoTIFFs of its mask and centerline, the
    centerline again as a GeoJSON line through its pixels' centres, the mask as GeoJSON polygons
    (its river pixels' squares), and its ends in map coordinates."""

    CRS = "EPSG:32631"
    LEFT, TOP, PIXEL = 500000.0, 4600300.0, 10.0

    def __init__(self, river, directory):
        import rioxarray  # noqa: F401  (the .rio accessor)
        import talvane
        self.directory = directory
        self.mask_path = directory / "mask.tif"
        self.centerline_path = directory / "centerline.tif"
        self.lines_path = directory / "centerline.geojson"
        self.polygons_path = directory / "mask.geojson"
        self.grid_array(river.mask).rio.to_raster(self.mask_path)
        self.grid_array(river.centerline).rio.to_raster(self.centerline_path)
        path = talvane.fill(river.mask, river.centerline, **river.ends).path
        points = [list(self.centre(line, column)) for line, column in path]
        self.lines_path.write_text(json.dumps({
            "type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}},
            "features": [{"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": points}}]}))
        squares = [[[list(self.corner(i + di, j + dj)) for di, dj in ((0, 0), (0, 1), (1, 1), (1, 0), (0, 0))]]
                   for i, j in numpy.argwhere(river.mask == 1).tolist()]
        self.polygons_path.write_text(json.dumps({
            "type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32631"}},
            "features": [{"type": "Feature", "properties": {},
                          "geometry": {"type": "MultiPolygon", "coordinates": squares}}]}))
        self.ends = dict(start_xy=self.centre(*river.ends["start"]), end_xy=self.centre(*river.ends["end"]),
                         start_altitude=river.ends["start_altitude"], end_altitude=river.ends["end_altitude"])

    def corner(self, line, column):
        return (self.LEFT + column * self.PIXEL, self.TOP - line * self.PIXEL)

    def centre(self, line, column):
        return self.corner(line + 0.5, column + 0.5)

    def coordinates(self, lines, columns):
        return {"y": self.TOP - (numpy.arange(lines) + 0.5) * self.PIXEL,
                "x": self.LEFT + (numpy.arange(columns) + 0.5) * self.PIXEL}

    def grid_array(self, values):
        """values as a DataArray on the river's grid, in its coordinate system."""
        import xarray
        return xarray.DataArray(values, dims=("y", "x"), coords=self.coordinates(*values.shape)).rio.write_crs(self.CRS)

    def batch_arguments(self, centerline=None, mask=None):
        e = self.ends
        return ["--mask", str(mask or self.mask_path), "--centerline", str(centerline or self.centerline_path),
                "--start-xy", "%r,%r" % e["start_xy"], "--end-xy", "%r,%r" % e["end_xy"],
                "--start-altitude", repr(e["start_altitude"]), "--end-altitude", repr(e["end_altitude"])]


@pytest.fixture(scope="session")
def gis_river(sample_river, tmp_path_factory):
    return GisRiver(sample_river, tmp_path_factory.mktemp("gis-river"))


@pytest.fixture(scope="session")
def batch_outputs(tmp_path_factory, batch_program):
    """batch_outputs(*arguments): the directory where talvane-batch wrote result.tif and report.json,
    and the other outputs the arguments name by their file name alone (profile.csv, ...)."""
    def run(*arguments):
        out = tmp_path_factory.mktemp("batch")
        subprocess.run([batch_program, *arguments, "--output", "result.tif", "--report", "report.json", "--quiet"],
                       check=True, capture_output=True, cwd=out)
        return out

    return run
