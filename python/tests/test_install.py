"""pip install . from the repository, offline, with the interpreter the tests run on, into a fresh
virtual environment that sees the system's numpy; then a user's first lines."""

import os
import subprocess
import sys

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


def test_pip_install_offline_then_fill(tmp_path, sample_river):
    environment = tmp_path / "env"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(environment)], check=True)
    clean = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    pip = subprocess.run([str(environment / "bin" / "python"), "-m", "pip", "install", "--no-build-isolation",
                          "--no-index", "--quiet", str(SOURCE_DIR)], env=clean, capture_output=True, text=True)
    assert pip.returncode == 0, pip.stderr

    run = subprocess.run([str(environment / "bin" / "python"), "-c", FIRST_LINES, str(sample_river.mask_path),
                          str(sample_river.centerline_path)], env=clean, cwd=tmp_path, capture_output=True)
    assert run.returncode == 0, run.stderr
    assert run.stderr.decode().startswith(str(environment))
    expected = talvane.fill(sample_river.mask, sample_river.centerline, **sample_river.ends)
    assert run.stdout == expected.centimetres.tobytes()
