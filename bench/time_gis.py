#!/usr/bin/env python3
"""Times the whole talvane-batch process on GeoTIFFs, in and out, against the format's floor: a
gdal_translate copy of the mask GeoTIFF to an Int32 DEFLATE GeoTIFF of the same size, on all
cores as a user would ask (-co NUM_THREADS=ALL_CPUS); also talvane-batch with its progress shown
against the same run --quiet, to tell what printing the progress costs.

The synthetic river of make_river is turned into georeferenced GeoTIFFs once (tiled, DEFLATE, as
GIS tools write them). In every round each command runs once, one after the other, each output
new and a `sync` between runs outside the timing; every figure is the median over the rounds, on
warm inputs. talvane-batch writes its default GeoTIFF: Int32, tiled, DEFLATE with the horizontal
predictor, compressed on all cores.

Usage: bench/time_gis.py BUILD_DIR [SIDE[:ROUNDS] ...]
  BUILD_DIR holds batch/talvane-batch and bench/make_river (the bench preset's build/bench);
  each SIDE gives a SIDE x SIDE river timed over ROUNDS rounds (default 5); default: 8192, 64
  megapixels. The work directory is under $TMPDIR (put it on the disk to be measured).
"""

import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PIXEL_M = 10.0
ORIGIN = (500000.0, 5000000.0)  # upper left corner in UTM zone 31 N
INPUT_OPTIONS = ["-co", "TILED=YES", "-co", "COMPRESS=DEFLATE"]


def timed(command):
    """Wall time in seconds of one process, its output thrown away."""
    started = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def geotiff_from_raw(raw, side, tif, data_type="Byte", pixel_bytes=1, options=()):
    """The raw raster (little-endian values of data_type) as a georeferenced GeoTIFF, through a VRT
    that describes the raw file; options: more creation options."""
    vrt = raw.with_suffix(".vrt")
    vrt.write_text(
        f'<VRTDataset rasterXSize="{side}" rasterYSize="{side}">\n'
        f'  <VRTRasterBand dataType="{data_type}" band="1" subClass="VRTRawRasterBand">\n'
        f'    <SourceFilename relativeToVRT="1">{raw.name}</SourceFilename>\n'
        f'    <PixelOffset>{pixel_bytes}</PixelOffset><LineOffset>{pixel_bytes * side}</LineOffset>'
        f'<ByteOrder>LSB</ByteOrder>\n'
        f'  </VRTRasterBand>\n'
        f'</VRTDataset>\n')
    right, bottom = ORIGIN[0] + side * PIXEL_M, ORIGIN[1] - side * PIXEL_M
    subprocess.run(["gdal_translate", "-q", "-a_srs", "EPSG:32631", "-a_ullr", str(ORIGIN[0]), str(ORIGIN[1]),
                    str(right), str(bottom), *INPUT_OPTIONS, *options, str(vrt), str(tif)], check=True)
    vrt.unlink()
    raw.unlink()


def measure(build, side, rounds, directory):
    river = subprocess.run([str(build / "bench" / "make_river"), str(side), str(directory), "1"], check=True,
                           capture_output=True, text=True).stdout.split()
    inputs = {}
    for name in ("mask", "centerline"):
        inputs[name] = directory / f"{name}.tif"
        geotiff_from_raw(directory / f"{name}.raw", side, inputs[name])
    result, floor_file = directory / "result.tif", directory / "floor.tif"
    batch = [str(build / "batch" / "talvane-batch"), "--mask", str(inputs["mask"]), "--centerline",
             str(inputs["centerline"]), *river, "--like-console", "--output", str(result), "--overwrite"]
    floor = ["gdal_translate", "-q", "-ot", "Int32", "-co", "COMPRESS=DEFLATE", "-co", "NUM_THREADS=ALL_CPUS",
             str(inputs["mask"]), str(floor_file)]
    commands = {"batch": batch + ["--quiet"], "batch with progress": batch, "floor": floor}

    def fresh():
        for stale in (result, floor_file):
            stale.unlink(missing_ok=True)
        subprocess.run(["sync"], check=True)

    for command in commands.values():  # warm the inputs and the libraries
        fresh()
        timed(command)
    runs = {name: [] for name in commands}
    sizes = {}
    for _ in range(rounds):
        for name, command in commands.items():
            fresh()
            runs[name].append(timed(command)[0])
            sizes[name] = (floor_file if name == "floor" else result).stat().st_size
    fresh()
    median = {name: statistics.median(values) for name, values in runs.items()}
    return {
        "megapixels": side * side / 1e6,
        "batch_s": median["batch"],
        "batch_range": (min(runs["batch"]), max(runs["batch"])),
        "floor_s": median["floor"],
        "ratio": median["batch"] / median["floor"],
        "progress_ratio": median["batch with progress"] / median["batch"],
        "result_mb": sizes["batch"] / 1e6,
        "floor_mb": sizes["floor"] / 1e6,
    }


def measured_sizes(default_sides, default_rounds, measure, prefix):
    """For each SIDE[:ROUNDS] of the command line (default_sides without), measure(build, side,
    rounds, directory)'s figures in a work directory of its own, removed after."""
    if len(sys.argv) < 2:
        sys.exit(sys.modules["__main__"].__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    for size in sys.argv[2:] or default_sides:
        side, _, rounds = size.partition(":")
        work = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
        try:
            yield measure(build, int(side), int(rounds or default_rounds), work)
        finally:
            shutil.rmtree(work)


def main():
    print(f"{'Mpx':>6} {'batch s':>8} {'(min-max)':>13} {'floor s':>8} {'ratio':>6} {'progress':>9} "
          f"{'result MB':>9} {'floor MB':>9}")
    for m in measured_sizes(["8192"], 5, measure, "talvane-gis-time-"):
        low, high = m["batch_range"]
        print(f"{m['megapixels']:6.0f} {m['batch_s']:8.3f} {f'({low:.2f}-{high:.2f})':>13} {m['floor_s']:8.3f} "
              f"{m['ratio']:6.2f} {m['progress_ratio']:9.3f} {m['result_mb']:9.1f} {m['floor_mb']:9.1f}", flush=True)


if __name__ == "__main__":
    main()
