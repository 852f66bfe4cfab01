#!/usr/bin/env python3
"""Times the whole talvane-batch process with an output beside the result against the same run
without it, on a synthetic river on disk: the network walk, a raw result, and `--chainage` to a
raw file or `--quicklook` to a PNG (with --tif, a GeoTIFF result and chainage, no quicklook). In
every round the plain run and the runs with an output alternate, those of a baseline build too
when one is given, each output new and a `sync` between runs, outside the timing; every figure is
the median over the rounds, on warm inputs, with the lower quartile and the fastest beside it,
and the median CPU time (user and system) of the process.

Usage: bench/time_outputs.py BUILD_DIR [--against BASELINE_DIR] [--tif] [SIDE[:ROUNDS] [BASELINE_DIR]]
  BUILD_DIR (and BASELINE_DIR) hold batch/talvane-batch and bench/make_river (the bench preset's
  build/bench); a SIDE x SIDE river (default 16384, 256 megapixels at about 4.7 % river) over
  ROUNDS rounds (default 7). It needs about 11 bytes of disk per pixel under $TMPDIR.
"""

import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

from time_batch import timed


def measure(builds, side, rounds, directory, suffix):
    make = [str(builds[0] / "bench" / "make_river"), str(side), str(directory), "1"]
    river = subprocess.run(make, check=True, capture_output=True, text=True).stdout.split()
    inputs = ["--mask", str(directory / "mask.raw"), "--centerline", str(directory / "centerline.raw")]
    result, chainage = directory / f"result.{suffix}", directory / f"chainage.{suffix}"
    quicklook = directory / "quicklook.png"
    runs = {}
    for build in builds:
        plain = [str(build / "batch" / "talvane-batch"), *inputs, *river, "--output", str(result), "--quiet"]
        runs[(build, "plain")] = plain
        runs[(build, "--chainage")] = [*plain, "--chainage", str(chainage)]
        if suffix == "raw":
            runs[(build, "--quicklook")] = [*plain, "--quicklook", str(quicklook)]

    def fresh():
        for stale in (result, chainage, result.with_suffix(".txt"), chainage.with_suffix(".txt"), quicklook):
            stale.unlink(missing_ok=True)
        subprocess.run(["sync"], check=True)

    times = {run: [] for run in runs}
    cpu = {run: [] for run in runs}
    fresh()
    timed(runs[(builds[0], "plain")], stderr=subprocess.DEVNULL)  # the inputs warm from here on
    for _ in range(rounds):
        for run, command in runs.items():
            fresh()
            wall, used = timed(command, stderr=subprocess.DEVNULL)
            times[run].append(wall)
            cpu[run].append(used)
    fresh()
    return ({run: (statistics.median(values), sorted(values)[len(values) // 4], min(values))
             for run, values in times.items()},
            {run: statistics.median(values) for run, values in cpu.items()})


def main():
    arguments = sys.argv[1:]
    if not arguments:
        sys.exit(__doc__)
    builds = [pathlib.Path(arguments.pop(0)).resolve()]
    if "--against" in arguments:
        at = arguments.index("--against")
        builds.append(pathlib.Path(arguments[at + 1]).resolve())
        del arguments[at:at + 2]
    suffix = "raw"
    if "--tif" in arguments:
        arguments.remove("--tif")
        suffix = "tif"
    builds += [pathlib.Path(b).resolve() for b in arguments[1:2]]
    side, rounds = ((arguments[:1] or ["16384"])[0].split(":") + ["7"])[:2]
    side, rounds = int(side), int(rounds)
    work = pathlib.Path(tempfile.mkdtemp(prefix="talvane-outputs-"))
    try:
        m, cpu = measure(builds, side, rounds, work, suffix)
    finally:
        shutil.rmtree(work)
    print(f"{side * side / 1e6:.0f} megapixels, {rounds} rounds, .{suffix}, "
          f"load average {os.getloadavg()[0]:.1f} at the end")
    for build in builds:
        print(build)
        plain = m[(build, "plain")]
        for (of, name), figures in m.items():
            if of != build:
                continue
            median, quartile, fastest = figures
            over = " ".join(f"{100 * (now / then - 1):+4.0f} %" for now, then in zip(figures, plain))
            print(f"{name:>12} {median:6.3f} s, {quartile:.3f}, {fastest:.3f}   over plain {over}"
                  f"   CPU {cpu[(of, name)]:.2f} s")


if __name__ == "__main__":
    main()
