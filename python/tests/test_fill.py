"""talvane.fill on arrays against the real talvane-batch on the same files."""

import concurrent.futures
import json
import os
import re
import subprocess

import numpy
import pytest

import talvane

# Facts that differ between two runs of one river, or between arrays and files.
RUN_ONLY = ("output", "output_descriptor", "output_type", "wall_time_s")


def same_facts(report, batch_report):
    strip = lambda r: {k: v for k, v in r.items() if k not in RUN_ONLY}
    return strip(report) == strip(batch_report)


def fill(river, mask=None, centerline=None, **ends):
    return talvane.fill(river.mask if mask is None else mask,
                        river.centerline if centerline is None else centerline, **{**river.ends, **ends})


def river_cases():
    yield "sample", None
    for side, seed in ((64, 1), (150, 2), (301, 3)):
        yield f"generated {side} seed {seed}", (side, seed)


@pytest.fixture(params=[case for _, case in river_cases()], ids=[name for name, _ in river_cases()])
def river(request, sample_river, make_river):
    return sample_river if request.param is None else make_river(*request.param)


def test_equals_batch_byte_for_byte(river, run_batch):
    raster, batch_report = run_batch(river)
    result = fill(river)
    assert result.centimetres.dtype == numpy.int32
    assert result.centimetres.shape == river.mask.shape
    assert result.centimetres.astype("<i4").tobytes() == raster
    assert same_facts(result.report, batch_report)
    assert result.report["output"] is None


def test_batch_s_options_and_outputs_work_on_arrays(make_river, run_batch, tmp_path):
    river = make_river(64, 5)
    raster, batch_report = run_batch(river, "--like-console", "--trace", str(tmp_path / "batch-trace.txt"))
    result = fill(river, like_console=True, trace=tmp_path / "trace.txt", report=tmp_path / "report.json", quiet=True)
    assert result.centimetres.astype("<i4").tobytes() == raster
    assert (tmp_path / "trace.txt").read_bytes() == (tmp_path / "batch-trace.txt").read_bytes()
    assert result.report["fill"] == batch_report["fill"] == "pass by pass"
    written = json.loads((tmp_path / "report.json").read_text())
    assert written == result.report and written["output"] is None
    assert same_facts(written, batch_report)


def test_network_walk_with_a_gauge_and_its_outputs_on_arrays_as_on_files(make_river, run_batch, tmp_path):
    river = make_river(96, 6)
    line, column = fill(river).path[40]
    low, high = river.ends["start_altitude"], river.ends["end_altitude"]
    gauge = (int(line), int(column), round(low + 0.8 * (high - low), 2))
    raster, batch_report = run_batch(river, "--walk", "network", "--gauge", "%d,%d,%r" % gauge, "--fill-edges",
                                     "--profile", str(tmp_path / "batch-profile.csv"),
                                     "--chainage", str(tmp_path / "batch-chainage.raw"))
    result = fill(river, walk="network", gauge=[gauge], fill_edges=True, profile=tmp_path / "profile.csv",
                  chainage=tmp_path / "chainage.raw")
    assert result.centimetres.astype("<i4").tobytes() == raster
    for output in ("profile.csv", "chainage.raw"):
        assert (tmp_path / output).read_bytes() == (tmp_path / ("batch-" + output)).read_bytes()
    assert same_facts(result.report, batch_report)


def test_dead_end_and_start_off_the_centerline_warn_as_batch_does(make_river, run_batch):
    river = make_river(96, 4)
    centerline = river.centerline.copy()
    path = talvane.fill(river.mask, centerline, like_console=True, **river.ends).path
    line, column = path[len(path) // 2]
    centerline[line, column] = 0  # a gap halfway along
    river.centerline_path.write_bytes(centerline.tobytes())
    river.centerline = centerline
    start_off = (river.ends["start"][0], river.ends["start"][1] + 1)
    river.ends["start"] = start_off if centerline[start_off] == 0 else (0, 0)

    raster, batch_report = run_batch(river, "--like-console")
    with pytest.warns(talvane.TalvaneWarning) as caught:
        result = fill(river, like_console=True)
    assert result.centimetres.astype("<i4").tobytes() == raster
    assert same_facts(result.report, batch_report)
    assert [str(w.message) for w in caught] == batch_report["warnings"]
    assert len(batch_report["warnings"]) == 2 and batch_report["dead_end"] is not None


def test_levels_from_python_floats_are_held_to_the_centimetre_typed(sample_river):
    # 150.07 * 100 is 15006.999...: the console program's rules truncate it.
    ends = dict(start=(17, 0), start_altitude=150.07, end=(15, 49), end_altitude=150.13)
    exact = talvane.fill(sample_river.mask, sample_river.centerline, **ends).centimetres
    assert (exact[17, 0], exact[15, 49]) == (15007, 15013)
    console = talvane.fill(sample_river.mask, sample_river.centerline, like_console=True, **ends).centimetres
    assert console[17, 0] == 15006


def test_result_in_metres_and_the_walked_path(sample_river):
    result = fill(sample_river)
    metres = result.metres
    unknown = result.centimetres == talvane.NO_VALUE
    assert metres.dtype == numpy.float32
    assert numpy.isnan(metres[unknown]).all() and unknown.any()
    assert numpy.array_equal(metres[~unknown], (result.centimetres[~unknown] / 100.0).astype(numpy.float32))
    assert result.path.shape == (result.report["path_length"], 2)
    assert tuple(result.path[0]) == sample_river.ends["start"]
    assert (sample_river.centerline[result.path[:, 0], result.path[:, 1]] == 1).all()
    assert metres[tuple(result.path[-1])] == pytest.approx(sample_river.ends["end_altitude"])


# Each layout or dtype must give the uint8 result and leave the array as it was.
LAYOUTS = {
    "Fortran order": numpy.asfortranarray,
    "every other column of a wider array": lambda a: numpy.repeat(a, 2, axis=1)[:, ::2],
    "negative strides": lambda a: a[::-1, ::-1].copy()[::-1, ::-1],
    "read-only": lambda a: _read_only(a.copy()),
    "bool": lambda a: a == 1,
    "int8": lambda a: a.astype(numpy.int8),
    "big-endian int32": lambda a: a.astype(">i4"),
    "uint64": lambda a: a.astype(numpy.uint64),
    "int16 with 257 for the river": lambda a: numpy.where(a == 1, 257, 0).astype(numpy.int16),
}


def _read_only(a):
    a.setflags(write=False)
    return a


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_any_integer_layout_gives_the_same_result(sample_river, layout):
    expected = fill(sample_river)
    mask, centerline = layout(sample_river.mask), layout(sample_river.centerline)
    mask_before, centerline_before = mask.copy(), centerline.copy()
    result = fill(sample_river, mask, centerline)
    assert numpy.array_equal(result.centimetres, expected.centimetres)
    assert same_facts(result.report, expected.report)
    assert numpy.array_equal(mask, mask_before) and numpy.array_equal(centerline, centerline_before)


def test_repeated_options_from_lists(sample_river, tmp_path):
    report = talvane.fill_files(mask=sample_river.mask_path, centerline=sample_river.centerline_path,
                                output=tmp_path / "river.tif", co=["BLOCKXSIZE=16", "BLOCKYSIZE=16"],
                                **sample_river.ends)
    info = subprocess.run(["gdalinfo", str(tmp_path / "river.tif")], check=True, capture_output=True, text=True)
    assert "Block=16x16" in info.stdout and report["output"] == str(tmp_path / "river.tif")


def test_option_values_from_numpy_as_from_python(sample_river, tmp_path):
    expected = fill(sample_river)
    result = fill(sample_river, start=numpy.array(sample_river.ends["start"]), end=expected.path[-1],
                  start_altitude=numpy.float64(sample_river.ends["start_altitude"]),
                  report=tmp_path / "report.json", overwrite=numpy.True_, trace=None, quiet=numpy.False_)
    assert numpy.array_equal(result.centimetres, expected.centimetres)
    assert (tmp_path / "report.json").exists()


def test_the_values_that_count_as_talvane_batch_counts_them(sample_river):
    # Every value but 0 counts, or the values listed; only 1, by the console program's rules.
    gis_mask = numpy.where(sample_river.mask == 1, 255, 0).astype(numpy.uint8)
    assert numpy.array_equal(fill(sample_river, gis_mask).centimetres, fill(sample_river).centimetres)
    land_of_two = numpy.where(sample_river.mask == 1, 1, 2).astype(numpy.uint16)
    assert numpy.array_equal(fill(sample_river, land_of_two, river_values="1").centimetres,
                             fill(sample_river).centimetres)
    console = fill(sample_river, like_console=True).centimetres
    assert numpy.array_equal(fill(sample_river, land_of_two.astype(numpy.uint8), like_console=True).centimetres,
                             console)


SAMPLE = (30, 50)
ZEROS = numpy.zeros(SAMPLE, dtype=numpy.uint8)
BAD_ARGUMENTS = [
    # (what differs from the sample run, exception, message)
    (dict(mask=ZEROS.astype(float)), TypeError, "mask: an array of float64 cannot be a raster"),
    (dict(centerline=ZEROS.astype(numpy.float32)), TypeError, "centerline: an array of float32 cannot be a raster"),
    (dict(mask=ZEROS.astype(complex)), TypeError, "mask: an array of complex128"),
    (dict(mask=ZEROS.astype(object)), TypeError, "mask: an array of object"),
    (dict(mask=ZEROS.tolist()), TypeError, "mask: a numpy array or an xarray DataArray is needed, not list"),
    (dict(mask=numpy.zeros((2, 30, 50), numpy.uint8)), talvane.InputError, "mask: an array of 3 dimensions"),
    (dict(centerline=numpy.zeros(1500, numpy.uint8)), talvane.InputError, "centerline: an array of 1 dimension;"),
    (dict(mask=numpy.zeros((0, 50), numpy.uint8)), talvane.InputError, "mask: an empty array of 0 lines and 50 columns"),
    (dict(centerline=numpy.zeros((30, 49), numpy.uint8)), talvane.InputError,
     "mask and centerline: mismatched sizes, 30 x 50 against 30 x 49"),
    # The options: talvane-batch's own messages.
    (dict(start=(30, 0)), talvane.InputError, "start: (30, 0) lies outside the raster of 30 lines and 50 columns"),
    (dict(start=(-1, 0)), talvane.InputError, "start: (-1, 0) lies outside"),
    (dict(end=(0, 2**70)), talvane.InputError,
     "end: '0,1180591620717411303424' is not LINE,COL, two whole numbers separated by a comma"),
    (dict(start=(17.0, 0)), TypeError, "start: 17.0 in (line, column) is not an integer"),
    (dict(start=("3", "4")), TypeError, "start: '3' in (line, column) is not an integer"),
    (dict(end=(True, 49)), TypeError, "end: True in (line, column) is not an integer"),
    (dict(start="17,0"), TypeError, "start: '17,0' is not (line, column): give a tuple"),
    (dict(start=None, start_xy=(1.5, "2")), TypeError, "start_xy: '2' in (x, y) is not a number"),
    (dict(walk="network", gauge=[(20, 3.0, 101.5)]), TypeError,
     "gauge: 3.0 in (line, column, metres) is not an integer"),
    (dict(end=(1, 2, 3)), talvane.InputError, "end: '1,2,3' is not LINE,COL"),
    (dict(start_altitude="101,25"), talvane.InputError,
     "start_altitude: '101,25' is not a number (use a full stop as decimal point)"),
    (dict(end_altitude=100.0), talvane.InputError,
     "end_altitude: 100.0 m is below start_altitude=101.25 m; the upper end cannot lie lower than the lower end"),
    (dict(start_altitude=float("nan")), talvane.InputError, "start_altitude: 'nan' is not a number"),
    (dict(end_altitude=float("inf")), talvane.InputError, "end_altitude: 'inf' is not a number"),
    (dict(end_altitude=3e7), talvane.InputError, "end_altitude: '30000000.0' is beyond the range of the result in centimetres"),
    (dict(no_such_option=True), TypeError, "fill() got an unexpected keyword argument 'no_such_option'"),
    (dict(fill_egdes=True), TypeError,
     "fill() got an unexpected keyword argument 'fill_egdes'. Did you mean 'fill_edges'?"),
    (dict(lik="mask.tif"), TypeError, "fill() got an unexpected keyword argument 'lik'. Did you mean 'like'?"),
    (dict(help=True), TypeError, "fill() got an unexpected keyword argument 'help'"),
    (dict(start_altitude={}), TypeError, "start_altitude: {} is not a value of start_altitude"),
    (dict(like=1), TypeError, "like: 1 is not a path: give a str or an os.PathLike, or None for none"),
    (dict(report=True), TypeError, "report: True is not a path"),
    # What only files have a use for.
    (dict(output="result.raw"), TypeError,
     "output: applies to files only (talvane.fill_files): fill returns the result as an array"),
    (dict(mask_band=2), TypeError, "mask_band: applies to files only (talvane.fill_files)"),
    (dict(centerline_band=2), TypeError, "centerline_band: applies to files only (talvane.fill_files)"),
    (dict(size=(30, 50)), TypeError, "size: applies to files only (talvane.fill_files)"),
    (dict(threads=2), TypeError, "threads: applies to files only (talvane.fill_files)"),
    (dict(cog=True), talvane.InputError, "cog: applies to raster files in a GIS format, and fill writes one only for a chainage"),
    (dict(co=["TILED=YES"], walk="network", chainage="chainage.raw"), talvane.InputError,
     "co: applies to raster files in a GIS format"),
    (dict(pixel_size=5), talvane.InputError, "pixel_size: applies to the descriptor of a raw raster file"),
    (dict(ot="Float32"), talvane.InputError, "ot: applies to raster files in a GIS format, and fill writes one only for a "
                                     "chainage so named; the result comes in both types"),
    (dict(grid="mask.tif"), talvane.InputError, "grid: gives the grid of a mask of polygon layers; an array mask lies "
                                                "on its own grid"),
    (dict(pixel_size=5, walk="network", chainage="chainage.tif"), talvane.InputError,
     "pixel_size: applies to the descriptor of a raw raster file"),
    (dict(centerline=ZEROS, like_console=True), talvane.InputError,
     "'centerline' holds 0 centerline pixels (value 1); the walk needs at least 2"),
    (dict(mask=numpy.ones((1, 50), numpy.uint8), centerline=numpy.ones((1, 50), numpy.uint8), start=(0, 0),
          end=None, like_console=True), talvane.InputError,
     "the raster of 1 line and 50 columns is too small for the walk: it needs at least 2 lines and 2 columns"),
]


@pytest.mark.parametrize("changes, error, message", BAD_ARGUMENTS, ids=[b[2] for b in BAD_ARGUMENTS])
def test_bad_arguments_raise_with_a_message(sample_river, changes, error, message):
    arguments = dict(mask=sample_river.mask, centerline=sample_river.centerline, **sample_river.ends)
    arguments.update(changes)
    with pytest.raises(error) as raised:
        talvane.fill(**arguments)
    assert str(raised.value).startswith(message)
    assert "--" not in str(raised.value)  # the keywords' names, not the command line's


def test_the_raster_file_options_apply_to_a_chainage_on_arrays(sample_river, tmp_path):
    fill(sample_river, walk="network", chainage=tmp_path / "chainage.tif", co=["BLOCKXSIZE=16", "BLOCKYSIZE=16"])
    info = subprocess.run(["gdalinfo", str(tmp_path / "chainage.tif")], check=True, capture_output=True, text=True)
    assert "Block=16x16" in info.stdout and "Type=Float32" in info.stdout
    fill(sample_river, walk="network", chainage=tmp_path / "chainage.tif", ot="Int32", overwrite=True)
    info = subprocess.run(["gdalinfo", str(tmp_path / "chainage.tif")], check=True, capture_output=True, text=True)
    assert "Type=Int32" in info.stdout and "Unit Type: cm" in info.stdout and "Scale:0.01" in info.stdout
    fill(sample_river, walk="network", chainage=tmp_path / "chainage.raw", pixel_size=5)
    assert (tmp_path / "chainage.txt").read_text().split()[5] == "5"


def test_threads_fill_rivers_in_parallel_with_the_same_results(make_river):
    rivers = [make_river(200, seed) for seed in range(10, 16)]
    alone = [fill(river).centimetres for river in rivers]
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        together = list(pool.map(lambda river: fill(river).centimetres, rivers * 2))
    for k, centimetres in enumerate(together):
        assert numpy.array_equal(centimetres, alone[k % len(rivers)])


def test_fill_files_runs_talvane_batch_and_returns_its_report(sample_river, run_batch, tmp_path):
    raster, batch_report = run_batch(sample_river)
    report = talvane.fill_files(mask=sample_river.mask_path, centerline=sample_river.centerline_path,
                                output=tmp_path / "river.raw", quiet=True, **sample_river.ends)
    assert (tmp_path / "river.raw").read_bytes() == raster
    assert (tmp_path / "river.json").exists() and report["output"] == str(tmp_path / "river.raw")
    assert same_facts(report, batch_report)


def test_none_or_false_names_no_file_and_standard_input_is_left_alone(sample_river, tmp_path):
    # open(False) is standard input: the report once came from it, and closed it.
    read_end, write_end = os.pipe()
    os.write(write_end, b'{"from": "standard input"}')
    os.close(write_end)
    saved = os.dup(0)
    os.dup2(read_end, 0)
    try:
        report = talvane.fill_files(mask=sample_river.mask_path, centerline=sample_river.centerline_path,
                                    output=tmp_path / "river.raw", report=False, trace=None,
                                    quicklook=numpy.False_, **sample_river.ends)
        assert os.read(0, 100) == b'{"from": "standard input"}'
    finally:
        os.dup2(saved, 0)
        os.close(saved)
        os.close(read_end)
    assert report["output"] == str(tmp_path / "river.raw") and report["river_pixels_filled"] > 0
    assert sorted(p.name for p in tmp_path.iterdir()) == ["river.raw", "river.txt"]
    talvane.fill_files(mask=sample_river.mask_path, centerline=sample_river.centerline_path,
                       output=tmp_path / "river.raw", report=None, overwrite=True, **sample_river.ends)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["river.raw", "river.txt"]


@pytest.mark.parametrize("changes, error, message", [
    (dict(mask="no/such/mask.raw", output="somewhere.raw"), talvane.FileError, "cannot open 'no/such/mask.raw'"),
    (dict(size=(0, 5)), talvane.InputError, "size: '0,5' needs at least 1 line and 1 column"),
    (dict(no_such_option=True), TypeError, "fill_files() got an unexpected keyword argument 'no_such_option'"),
    (dict(overwirte=True), TypeError, "fill_files() got an unexpected keyword argument 'overwirte'. Did you mean 'overwrite'?"),
    (dict(like="mask.tif"), TypeError, "like: applies to arrays only (talvane.fill)"),
    (dict(start=("3", "4")), TypeError, "start: '3' in (line, column) is not an integer"),
    (dict(size=(30.0, 50)), TypeError, "size: 30.0 in (lines, columns) is not an integer"),
    (dict(mask=None), TypeError, "mask: None is not a path: give a str or an os.PathLike"),
    (dict(output=False), TypeError, "output: False is not a path"),
    (dict(report=True), TypeError, "report: True is not a path"),
    (dict(profile=3, walk="network"), TypeError, "profile: 3 is not a path"),
    (dict(gauges=["gauges.csv"], walk="network"), TypeError, "gauges: ['gauges.csv'] is not a path"),
    # A bool for a value would be a switch that takes the next option for its value, and a flag's
    # value an argument of its own.
    (dict(max_gap=True, walk="network"), TypeError, "max_gap: True is not a value of max_gap: give float (pixels)"),
    (dict(quicklook_size=False), TypeError, "quicklook_size: False is not a value of quicklook_size: give int"),
    (dict(overwrite="no"), TypeError, "overwrite: 'no' is not a bool: give True or False"),
    (dict(output=""), talvane.InputError, "output: the value is empty"),
])
def test_fill_files_raises_with_talvane_batch_s_messages(sample_river, tmp_path, changes, error, message):
    arguments = dict(mask=sample_river.mask_path, centerline=sample_river.centerline_path,
                     output=tmp_path / "river.raw", **sample_river.ends)
    arguments.update(changes)
    with pytest.raises(error, match=re.escape(message)):
        talvane.fill_files(**arguments)
    assert not (tmp_path / "river.raw").exists()
