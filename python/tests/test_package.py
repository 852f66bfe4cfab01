"""The package as a user meets it: its namespace, its help, its exceptions, and the progress of a run."""

import inspect
import pickle
import re
import subprocess

import numpy
import pytest

import talvane
from conftest import SOURCE_DIR


def test_the_namespace_holds_what_all_lists_and_the_version_is_the_project_s():
    # Submodules aside (talvane.dask, once imported).
    public = {name for name in dir(talvane) if not name.startswith("_") and not inspect.ismodule(getattr(talvane, name))}
    assert public == set(talvane.__all__) - {"__version__"}
    project = re.search(r"project\(talvane VERSION ([0-9.]+)", (SOURCE_DIR / "CMakeLists.txt").read_text())
    assert talvane.__version__ == project.group(1)


def test_help_lists_every_option_with_its_type_and_default(batch_program):
    shown = subprocess.run([batch_program, "--help"], check=True, capture_output=True, text=True).stdout
    options = {name.replace("-", "_") for name in re.findall(r"^\s+--([a-z-]+)", shown, re.M)} - {"help", "version"}
    documented = lambda doc: set(re.findall(r"^(\w+)(?:, (\w+))? : ", doc, re.M))
    names = lambda doc: {name for pair in documented(doc) for name in pair if name}
    # fill's own keywords and those of files only, which fill_files lists; the DEM's rasters and
    # pictures, which fill returns as arrays.
    assert options - names(talvane.fill.__doc__) == {"output", "quiet", "mask_band", "centerline_band", "size",
                                                     "threads", "rem", "depth", "centerline_out", "rem_quicklook"}
    assert options <= names(talvane.fill_files.__doc__)
    for entry in ("quicklook_size : int, default 2048", "max_gap : float (pixels), optional",
                  'walk : "chain" or "network", optional', "like_console : bool, optional",
                  'quicklook_path : "none" or "thin" or "full", default "thin"',
                  "gauge : (line, column, metres) or list of them, optional"):
        assert entry in talvane.fill.__doc__
    assert not re.search("--[a-z]", talvane.fill.__doc__ + talvane.fill_files.__doc__)


SAMPLE = dict(start=(17, 0), start_altitude=101.25, end=(15, 49), end_altitude=103.6)

FAILURES = [
    # (what fails, its class, the built-in kind it also is, the message's start)
    (lambda r, d: talvane.read(d / "missing.tif"), talvane.FileError, OSError, "cannot open '{d}/missing.tif'"),
    (lambda r, d: talvane.fill(r.mask, r.centerline, **{**SAMPLE, "start": (40, 0)}), talvane.InputError, ValueError,
     "start: (40, 0) lies outside the raster"),
    (lambda r, d: talvane.fill(r.mask[:3], r.centerline, **SAMPLE), talvane.InputError, ValueError,
     "mask and centerline: mismatched sizes"),
    # The network walk's advice, in keywords.
    (lambda r, d: talvane.fill(r.mask, r.centerline, gauge=[(20, 20, 100.0)], **SAMPLE), talvane.InputError,
     ValueError, "the water falls going upstream, from start=(17, 0) at 101.25 m to gauge=(20, 20, 100.0) at 100 m; "
                 "give allow_decrease=True if it truly does"),
    (lambda r, d: talvane.fill(r.mask, numpy.where(numpy.isin(numpy.arange(1500).reshape(30, 50), (1020, 1021)), 0,
                                                   r.centerline), **SAMPLE), talvane.InputError, ValueError,
     "no route reaches the end end=(15, 49) with no gap bridged"),
    (lambda r, d: talvane.fill_files(mask=r.mask_path, centerline=r.centerline_path, output=d / "out.raw",
                                     overwrite=False, walk="network", **{**SAMPLE, "start_altitude": 104}),
     talvane.InputError, ValueError, "end_altitude: 103.6 m is below start_altitude=104 m"),
    (lambda r, d: talvane.fill_files(mask=r.mask_path, centerline=r.centerline_path, output=d / "out.raw",
                                     **{**SAMPLE, "start_altitude": None}), talvane.InputError, ValueError,
     "start_altitude is required, unless dem gives the levels"),
    (lambda r, d: talvane.fill_files(mask=r.mask_path, centerline=r.centerline_path, output=d / "taken.raw",
                                     **SAMPLE), talvane.FileError, OSError,
     "'{d}/taken.raw' already exists. Give overwrite=True to overwrite it."),
]


@pytest.mark.parametrize("failure, kind, builtin, message", FAILURES, ids=[f[3][:30] for f in FAILURES])
def test_errors_are_talvane_s_and_the_builtin_kind_and_travel_whole(sample_river, tmp_path, failure, kind, builtin,
                                                                    message):
    (tmp_path / "taken.raw").write_bytes(b"")
    with pytest.raises(builtin) as raised:
        failure(sample_river, tmp_path)
    assert type(raised.value) is kind and isinstance(raised.value, talvane.TalvaneError)
    assert str(raised.value).startswith(message.format(d=tmp_path))
    assert not re.search("--[a-z]", str(raised.value))  # the keywords' names, not the command line's
    # As a Dask worker in another process hands it back.
    again = pickle.loads(pickle.dumps(raised.value))
    assert type(again) is kind and str(again) == str(raised.value)


def test_progress_goes_stage_by_stage_and_an_exception_from_it_stops_the_run(sample_river, tmp_path):
    heard = []
    talvane.fill_files(mask=sample_river.mask_path, centerline=sample_river.centerline_path, output=tmp_path / "r.tif",
                       walk="network", chainage=tmp_path / "c.tif", progress=lambda *told: heard.append(told),
                       **SAMPLE)
    stages = [stage for k, (stage, _) in enumerate(heard) if k == 0 or heard[k - 1][0] != stage]
    assert stages == ["reading", "walking", "filling", "writing", "writing chainage"]
    for stage in stages:
        fractions = [fraction for told, fraction in heard if told == stage]
        assert fractions[0] == 0 and fractions[-1] == 1 and fractions == sorted(fractions)

    out = tmp_path / "stopped"
    out.mkdir()

    class Stop(ValueError):
        """The caller's own error, which must come out as it is, not as one of talvane's."""

    def stop_at(stopping):
        def stop(stage, fraction):
            if stage == stopping and fraction > 0:
                raise Stop("enough")
        return stop

    # The copy a Cloud-Optimized GeoTIFF is made by stops inside GDAL's own loop.
    for run in (lambda: talvane.fill_files(mask=sample_river.mask_path, centerline=sample_river.centerline_path,
                                           output=out / "r.tif", profile=out / "p.csv", walk="network",
                                           progress=stop_at("filling"), **SAMPLE),
                lambda: talvane.fill_files(mask=sample_river.mask_path, centerline=sample_river.centerline_path,
                                           output=out / "r.tif", cog=True, progress=stop_at("copying"), **SAMPLE),
                lambda: talvane.fill(sample_river.mask, sample_river.centerline, report=out / "r.json",
                                     progress=stop_at("filling"), **SAMPLE)):
        with pytest.raises(Stop, match="enough"):
            run()
        assert list(out.iterdir()) == []


def test_a_walk_across_wide_gaps_tells_how_far_it_is_and_stops_half_way(tmp_path):
    # A pixel on every other line and column, every gap bridged: the searches that take minutes on
    # a large raster.
    mask = numpy.ones((80, 80), numpy.uint8)
    centerline = numpy.zeros_like(mask)
    centerline[::2, ::2] = 1
    ends = dict(start=(0, 0), start_altitude=100.0, end=(78, 78), end_altitude=105.0, max_gap=60)
    heard = []
    talvane.fill(mask, centerline, progress=lambda *told: heard.append(told), **ends)
    walking = [fraction for stage, fraction in heard if stage == "walking"]
    between = [fraction for fraction in walking if 0 < fraction < 1]
    assert len(between) >= 10 and between == sorted(between)

    def stop_half_way(stage, fraction):
        if stage == "walking" and fraction >= 0.5:
            raise KeyError("half way")

    with pytest.raises(KeyError, match="half way"):
        talvane.fill(mask, centerline, profile=tmp_path / "p.csv", progress=stop_half_way, **ends)
    assert list(tmp_path.iterdir()) == []


def test_metres_and_centimetres_are_alike(sample_river):
    result = talvane.fill(sample_river.mask, sample_river.centerline, **SAMPLE)
    assert result.metres.dtype == numpy.float32 and result.centimetres.dtype == numpy.int32
    assert result.metres is result.metres  # made once
    with pytest.raises(AttributeError):
        result.centimetres = None
