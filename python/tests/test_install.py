"""pip install . from the repository, offline, with the interpreter the tests run on, into a fresh
virtual environment that sees the system's numpy; then a user's first lines and the README's
examples, run as they are written."""

import json
import os
import re
import shutil
import subprocess
import sys

import pytest

import talvane
from conftest import SOURCE_DIR

FIRST_LINES = """
import sys, numpy, talvane
mask = numpy.fromfile(sys.argv[1], numpy.uint8).reshape(30, 50)
centerline = numpy.fromfile(sys.argv[2], numpy.uint8).reshape(30, 50)
result = talvane.fill(mask, centerline, start=(17, 0), start_altitude=101.25, end=(15, 49), end_altitude=103.6)
sys.stdout.buffer.write(result.centimetres.tobytes())
print(talvane.__file__, file=sys.stderr)
"""

# Without PYTHONPATH, so that only the installed package can be imported; no window for the plot;
# the module taken from the build that runs the tests (TALVANE_CMAKE_BUILD, which ctest sets) or else
# built without the optimiser, which takes half the time and tests the same installation.
CLEAN = {**{k: v for k, v in os.environ.items() if k != "PYTHONPATH"}, "MPLBACKEND": "Agg",
         "TALVANE_BUILD_TYPE": "Debug"}


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The interpreter of a fresh environment where pip installed the package."""
    environment = tmp_path_factory.mktemp("install") / "env"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(environment)], check=True)
    pip = subprocess.run([str(environment / "bin" / "python"), "-m", "pip", "install", "--no-build-isolation",
                          "--no-index", "--quiet", str(SOURCE_DIR)], env=CLEAN, capture_output=True, text=True)
    assert pip.returncode == 0, pip.stderr
    return environment / "bin" / "python"


def test_pip_install_offline_then_fill(installed, tmp_path, sample_river):
    run = subprocess.run([str(installed), "-c", FIRST_LINES, str(sample_river.mask_path),
                          str(sample_river.centerline_path)], env=CLEAN, cwd=tmp_path, capture_output=True)
    assert run.returncode == 0, run.stderr
    # After the warning of the sample's lake, which no valued pixel reaches.
    assert run.stderr.decode().splitlines()[-1].startswith(str(installed.parents[1]))
    expected = talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends)
    assert run.stdout == expected.centimetres.tobytes()


def readme_examples():
    section = (SOURCE_DIR / "README.md").read_text().split("## The Python package", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def test_readme_examples_run_as_written(installed, tmp_path, make_river):
    """From the repository's root with the samples, and a folder of rivers each with its ends."""
    examples = readme_examples()
    assert len(examples) == 3
    shutil.copytree(SOURCE_DIR / "images" / "sample", tmp_path / "images" / "sample")
    shutil.copytree(SOURCE_DIR / "samples" / "gis", tmp_path / "samples" / "gis")
    for name, seed in (("first", 31), ("second", 32)):
        river = make_river(64, seed)
        folder = tmp_path / "rivers" / name
        folder.mkdir(parents=True)
        for raster in ("mask", "centerline"):
            for extension in (".raw", ".txt"):
                shutil.copy(river.mask_path.with_name(raster + extension), folder)
        (folder / "ends.json").write_text(json.dumps(river.ends))

    for example in examples:
        run = subprocess.run([str(installed), "-c", example], env=CLEAN, cwd=tmp_path, capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
    assert sorted(p.name for p in (tmp_path / "rivers" / "first").iterdir()) == [
        "centerline.raw", "centerline.txt", "ends.json", "mask.raw", "mask.txt", "mask_talvane.json",
        "mask_talvane.raw", "mask_talvane.txt"]
    assert "pixels filled" in run.stdout
