#!/usr/bin/env python3
"""Times the whole talvane-batch process on synthetic rivers against the floor of reading its
inputs and writing its output, and reports its peak resident memory per pixel.

The floor is `cat` of the two input rasters to /dev/null plus `dd` writing as many bytes as the
result raster into a new file in the same directory, each a process of its own, as talvane-batch
is. Every figure is the median of several runs, on warm files, with each output new.

Usage: bench/time_batch.py BUILD_DIR [SIDE ...]
  BUILD_DIR holds batch/talvane-batch and bench/make_river (the bench preset's build/bench);
  each SIDE gives a SIDE x SIDE river (default: 1024 2048 4096 8192, 1 to 64 megapixels).
"""

import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5


def timed(command, **kwargs):
    """Wall time in seconds and peak resident memory in bytes of one process."""
    started = time.perf_counter()
    child = subprocess.Popen(command, **kwargs)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"time_batch: {command[0]} failed with status {os.waitstatus_to_exitcode(status)}")
    return elapsed, usage.ru_maxrss * 1024


def measure(build, side, directory):
    river = subprocess.run([str(build / "bench" / "make_river"), str(side), str(directory)],
                           check=True, capture_output=True, text=True).stdout.split()
    inputs = [str(directory / "mask.raw"), str(directory / "centerline.raw")]
    result = directory / "result.raw"
    floor_file = directory / "floor.raw"
    batch = [str(build / "batch" / "talvane-batch"), "--mask", inputs[0], "--centerline", inputs[1],
             *river, "--output", str(result), "--quiet"]
    read_floor = ["cat", *inputs]
    write_floor = ["dd", "if=/dev/zero", f"of={floor_file}", f"bs={4 * side}", f"count={side}", "status=none"]

    subprocess.run(read_floor, check=True, stdout=subprocess.DEVNULL)  # warm the page cache
    runs = {"batch": [], "read": [], "write": [], "rss": []}
    for _ in range(RUNS):
        for stale in (result, result.with_suffix(".txt"), floor_file):
            stale.unlink(missing_ok=True)
        seconds, rss = timed(batch)
        runs["batch"].append(seconds)
        runs["rss"].append(rss)
        runs["read"].append(timed(read_floor, stdout=subprocess.DEVNULL)[0])
        runs["write"].append(timed(write_floor)[0])
    if result.stat().st_size != 4 * side * side:
        sys.exit("time_batch: the result raster has the wrong size")
    median = {name: statistics.median(values) for name, values in runs.items()}
    floor = median["read"] + median["write"]
    return {
        "megapixels": side * side / 1e6,
        "batch_s": median["batch"],
        "floor_s": floor,
        "ratio": median["batch"] / floor,
        "ns_per_pixel": median["batch"] / (side * side) * 1e9,
        "rss_bytes_per_pixel": max(runs["rss"]) / (side * side),
    }


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    sides = [int(s) for s in sys.argv[2:]] or [1024, 2048, 4096, 8192]
    work = pathlib.Path(tempfile.mkdtemp(prefix="talvane-time-"))
    try:
        print(f"{'Mpx':>6} {'batch s':>9} {'floor s':>9} {'batch/floor':>12} {'ns/px':>7} {'peak RSS B/px':>14}")
        for side in sides:
            m = measure(build, side, work)
            print(f"{m['megapixels']:6.1f} {m['batch_s']:9.3f} {m['floor_s']:9.3f} {m['ratio']:12.2f} "
                  f"{m['ns_per_pixel']:7.2f} {m['rss_bytes_per_pixel']:14.2f}", flush=True)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
