#!/usr/bin/env python3
"""Times the whole talvane-batch process on the generator's long river across boxes of 1 to 30
gigapixels, kept as large GIS rasters are: sparse tiled GeoTIFFs that leave the empty tiles out,
the result a sparse tiled GeoTIFF too. The river has one width at every size, so the box grows and
the river only lengthens with it. Each box is set against the dense run of the same number of river
pixels: the same river, as wide as it must be to hold them, in a square of 256 megapixels of raw
files, with a raw result.

make_long_river writes each box a tile at a time (only the river's tiles). In every round each run
goes once, each output new and a `sync` between runs, outside the timing; figures are medians over
the rounds, on warm inputs. Memory comes from one more run whose /proc/PID/status is polled (the
peak of RssAnon, private memory), CPU from the rounds' own rusage.

With --against, another build's talvane-batch runs too, alternating with this one's in every
round, on the same files: its figures follow on a line of their own, and its results must be the
same to the byte.

Usage: bench/time_sparse.py BUILD_DIR [--against OTHER_BUILD_DIR] [--half-width H] [GIGAPIXELS[:ROUNDS] ...]
  BUILD_DIR holds batch/talvane-batch and bench/make_long_river (the bench preset's build/bench);
  each box is three times as wide as high; H: the river's pixels on either side of its centerline
  (default 150: 0.3 % of 30 gigapixels). Default: 1, 4, 16 and 30 gigapixels, 3 rounds each. The
  work directory is under $TMPDIR.
"""

import filecmp
import json
import math
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

from time_batch import peak_memory, timed

DENSE_SIDE = 16384


def make_river(build, lines, columns, half_width, directory, raw):
    command = [str(build / "bench" / "make_long_river"), str(lines), str(columns), str(half_width), str(directory)]
    return subprocess.run(command + (["raw"] if raw else []), check=True, capture_output=True, text=True).stdout.split()


def run_rounds(batches, outputs, rounds):
    """Each command's median and spread of wall seconds, median CPU seconds and peak private memory,
    the commands alternating in every round; outputs[k]: the files command k writes, removed before
    each run (the last run's kept)."""
    def fresh(files):
        for stale in files:
            stale.unlink(missing_ok=True)
        subprocess.run(["sync"], check=True)

    walls, cpus = [[] for _ in batches], [[] for _ in batches]
    for _ in range(rounds):
        for k, batch in enumerate(batches):
            fresh(outputs[k])
            wall, cpu = timed(batch)
            walls[k].append(wall)
            cpus[k].append(cpu)
    figures = []
    for k, batch in enumerate(batches):
        fresh(outputs[k])
        memory = peak_memory(batch)
        figures.append((statistics.median(walls[k]), (min(walls[k]), max(walls[k])), statistics.median(cpus[k]),
                        memory["RssAnon"]))
    return figures


def same_bytes(files):
    """Whether every file of the first list equals its fellow in each other list, byte for byte."""
    return all(filecmp.cmp(first, other, shallow=False) for others in files[1:] for first, other in zip(files[0], others))


def measure_box(builds, gigapixels, rounds, half_width, directory):
    lines = int(math.sqrt(gigapixels * 1e9 / 3))
    columns = 3 * lines
    river = make_river(builds[0], lines, columns, half_width, directory, raw=False)
    batches, outputs = [], []
    for k, build in enumerate(builds):
        report = directory / f"report-{k}.json"
        result = directory / f"result-{k}.tif"
        batches.append([str(build / "batch" / "talvane-batch"), "--mask", str(directory / "mask.tif"), "--centerline",
                        str(directory / "centerline.tif"), *river, "--output", str(result), "--report", str(report),
                        "--quiet"])
        outputs.append([result, report])
    subprocess.run(batches[0], check=True)  # warms the inputs, counts the river
    facts = json.loads(outputs[0][1].read_text())
    river_count = facts["river_pixels_filled"] + facts["river_pixels_without_value"]["count"]
    figures = run_rounds(batches, outputs, rounds)
    same = same_bytes([[result] for result, _ in outputs])
    return [{"pixels": lines * columns, "river": river_count, "wall": wall, "spread": spread, "cpu": cpu,
             "private": private, "same": same} for wall, spread, cpu, private in figures]


def measure_dense(builds, river_count, rounds, directory):
    """The dense run on raw files of DENSE_SIDE squared holding river_count river pixels."""
    half_width = max(0, round((river_count / DENSE_SIDE - 1) / 2))
    river = make_river(builds[0], DENSE_SIDE, DENSE_SIDE, half_width, directory, raw=True)
    batches, outputs = [], []
    for k, build in enumerate(builds):
        result = directory / f"result-{k}.raw"
        batches.append([str(build / "batch" / "talvane-batch"), "--mask", str(directory / "mask.raw"),
                        "--centerline", str(directory / "centerline.raw"), *river, "--output", str(result),
                        "--quiet"])
        outputs.append([result, result.with_suffix(".txt")])
        subprocess.run(batches[-1] + ["--overwrite"], check=True, stdout=subprocess.DEVNULL)
    figures = run_rounds(batches, outputs, rounds)
    same = same_bytes([[result] for result, _ in outputs])
    return [{"half_width": half_width, "wall": wall, "cpu": cpu, "private": private, "same": same}
            for wall, _, cpu, private in figures]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    builds = [pathlib.Path(sys.argv[1]).resolve()]
    boxes = sys.argv[2:]
    if boxes[:1] == ["--against"] and len(boxes) > 1:
        builds.append(pathlib.Path(boxes[1]).resolve())
        boxes = boxes[2:]
    half_width = 150
    if boxes[:1] == ["--half-width"] and len(boxes) > 1:
        half_width, boxes = int(boxes[1]), boxes[2:]
    sizes = []
    for box in boxes or ["1", "4", "16", "30"]:
        parts = box.split(":")
        sizes.append((float(parts[0]), int(parts[1]) if len(parts) > 1 else 3))
    print(f"{'build':>6} {'Gpx':>5} {'river %':>8} {'river Mpx':>9} {'batch s':>8} {'(min-max)':>13} {'CPU s':>6} "
          f"{'private MB':>10} {'dense s':>8} {'dense CPU s':>11} {'dense MB':>8} {'sparse / dense':>14}")
    for gigapixels, rounds in sizes:
        work = pathlib.Path(tempfile.mkdtemp(prefix="talvane-sparse-"))
        try:
            (work / "box").mkdir()
            boxes_measured = measure_box(builds, gigapixels, rounds, half_width, work / "box")
            shutil.rmtree(work / "box")
            (work / "dense").mkdir()
            dense_measured = measure_dense(builds, boxes_measured[0]["river"], rounds, work / "dense")
        finally:
            shutil.rmtree(work)
        for k, (box, dense) in enumerate(zip(boxes_measured, dense_measured)):
            low, high = box["spread"]
            name = "this" if k == 0 else "other"
            print(f"{name:>6} {box['pixels'] / 1e9:5.1f} {100.0 * box['river'] / box['pixels']:8.3f} "
                  f"{box['river'] / 1e6:9.1f} {box['wall']:8.2f} {f'({low:.2f}-{high:.2f})':>13} {box['cpu']:6.2f} "
                  f"{box['private'] / 1e6:10.0f} {dense['wall']:8.2f} {dense['cpu']:11.2f} "
                  f"{dense['private'] / 1e6:8.0f} {box['wall'] / dense['wall']:14.2f}", flush=True)
        if len(builds) > 1:
            print(f"{'':>6} results the same to the byte: sparse {'yes' if boxes_measured[0]['same'] else 'NO'}, "
                  f"dense {'yes' if dense_measured[0]['same'] else 'NO'}", flush=True)


if __name__ == "__main__":
    main()
