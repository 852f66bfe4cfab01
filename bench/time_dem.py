#!/usr/bin/env python3
"""Times talvane-batch with a DEM (--dem --rem: the levels fitted to the DEM, the relative
elevation written beside the result) against the plain run with typed altitudes, and against the
floor of reading the three inputs and writing the two outputs as GDAL's own tools do: the mask
copied to an Int32 DEFLATE GeoTIFF, the DEM to a Float32 one, and the centerline read whole
(gdalinfo -checksum).

make_river's synthetic river becomes georeferenced GeoTIFFs (tiled, DEFLATE) as in time_gis.py;
its DEM is the water level along the columns with noise on the river, and a floodplain with relief
1.5 m above it off the river, as Float32 (tiled, DEFLATE, floating-point predictor). Every figure
is the median over the rounds, on warm inputs, each output new and a `sync` between runs outside
the timing.

Usage: bench/time_dem.py BUILD_DIR [SIDE[:ROUNDS] ...]
  BUILD_DIR holds batch/talvane-batch and bench/make_river; each SIDE gives a SIDE x SIDE river
  timed over ROUNDS rounds (default 3); default: 8192 and 16384, 64 and 256 megapixels. The
  work directory is under $TMPDIR (put it on the disk to be measured). Needs numpy.
"""

import pathlib
import statistics
import subprocess
import sys

import numpy

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from time_gis import geotiff_from_raw, measured_sizes, timed  # noqa: E402


def write_dem(mask_raw, side, start_m, end_m, tif):
    """A DEM over the mask's grid: water rising along the columns, the floodplain above it."""
    raw = tif.with_suffix(".f32")
    dem = numpy.memmap(raw, dtype="<f4", mode="w+", shape=(side, side))
    river = numpy.memmap(mask_raw, dtype="u1", mode="r", shape=(side, side))
    generator = numpy.random.default_rng(1)
    columns = numpy.arange(side, dtype="f4")
    water = (start_m + (end_m - start_m) * columns / (side - 1)).astype("f4")
    strip = max(1, (64 << 20) // (4 * side))
    for first in range(0, side, strip):
        lines = numpy.arange(first, min(side, first + strip), dtype="f4")[:, None]
        relief = 0.6 * numpy.sin(lines / 70.0) * numpy.cos(columns / 110.0)
        on_river = river[first:first + len(lines)] == 1
        noise = generator.normal(0.0, 0.03, size=on_river.shape).astype("f4")
        dem[first:first + len(lines)] = water + numpy.where(on_river, noise, 1.5 + relief)
    dem.flush()
    del dem, river
    geotiff_from_raw(raw, side, tif, "Float32", 4, ["-co", "PREDICTOR=3"])


def measure(build, side, rounds, directory):
    ends = subprocess.run([str(build / "bench" / "make_river"), str(side), str(directory), "1"], check=True,
                          capture_output=True, text=True).stdout.split()
    altitudes = dict(zip(ends[::2], ends[1::2]))
    inputs = {"dem": directory / "dem.tif"}
    write_dem(directory / "mask.raw", side, float(altitudes["--start-altitude"]), float(altitudes["--end-altitude"]),
              inputs["dem"])
    for name in ("mask", "centerline"):
        inputs[name] = directory / f"{name}.tif"
        geotiff_from_raw(directory / f"{name}.raw", side, inputs[name])
    outputs = [directory / name for name in ("result.tif", "rem.tif", "floor_result.tif", "floor_rem.tif")]
    positions = ["--start", altitudes["--start"], "--end", altitudes["--end"]]
    batch = [str(build / "batch" / "talvane-batch"), "--mask", str(inputs["mask"]), "--centerline",
             str(inputs["centerline"]), *positions, "--output", str(outputs[0]), "--overwrite", "--quiet"]
    plain = batch + ["--start-altitude", altitudes["--start-altitude"], "--end-altitude", altitudes["--end-altitude"]]
    with_dem = batch + ["--dem", str(inputs["dem"]), "--rem", str(outputs[1])]
    floor = [["gdal_translate", "-q", "-ot", "Int32", "-co", "COMPRESS=DEFLATE", "-co", "NUM_THREADS=ALL_CPUS",
              str(inputs["mask"]), str(outputs[2])],
             ["gdal_translate", "-q", "-co", "COMPRESS=DEFLATE", "-co", "NUM_THREADS=ALL_CPUS", str(inputs["dem"]),
              str(outputs[3])],
             ["gdalinfo", "-checksum", str(inputs["centerline"])]]

    def fresh():
        for stale in outputs:
            stale.unlink(missing_ok=True)
        subprocess.run(["sync"], check=True)

    commands = {"plain": lambda: timed(plain)[0], "dem": lambda: timed(with_dem)[0],
                "floor": lambda: sum(timed(command)[0] for command in floor)}
    for run in commands.values():  # warm the inputs and the libraries
        fresh()
        run()
    runs = {name: [] for name in commands}
    for _ in range(rounds):
        for name, run in commands.items():
            fresh()
            runs[name].append(run())
    fresh()
    median = {name: statistics.median(values) for name, values in runs.items()}
    return {"megapixels": side * side / 1e6, **median, "ratio": median["dem"] / median["floor"]}


def main():
    print(f"{'Mpx':>6} {'plain s':>8} {'--dem --rem s':>14} {'floor s':>8} {'dem/floor':>10}")
    for m in measured_sizes(["8192", "16384"], 3, measure, "talvane-dem-time-"):
        print(f"{m['megapixels']:6.0f} {m['plain']:8.2f} {m['dem']:14.2f} {m['floor']:8.2f} {m['ratio']:10.2f}",
              flush=True)


if __name__ == "__main__":
    main()
