#!/usr/bin/env python3
"""Times the whole talvane-batch process with an output beside the result against the same run
without it, on a synthetic river on disk: the network walk, a raw result, and `--chainage` to a
raw file or `--quicklook` to a PNG. In every round the plain run and the runs with an output
alternate, those of a baseline build too when one is given, each output new and a `sync` between
runs, outside the timing; every figure is the median over the rounds, on warm inputs.

Usage: bench/time_outputs.py BUILD_DIR [SIDE[:ROUNDS] [BASELINE_DIR]]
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


def measure(builds, side, rounds, directory):
    make = [str(builds[0] / "bench" / "make_river"), str(side), str(directory), "1"]
    river = subprocess.run(make, check=True, capture_output=True, text=True).stdout.split()
    inputs = ["--mask", str(directory / "mask.raw"), "--centerline", str(directory / "centerline.raw")]
    result, chainage, quicklook = directory / "result.raw", directory / "chainage.raw", directory / "quicklook.png"
    runs = {}
    for build in builds:
        plain = [str(build / "batch" / "talvane-batch"), *inputs, *river, "--output", str(result), "--quiet"]
        runs[(build, "plain")] = plain
        runs[(build, "--chainage")] = [*plain, "--chainage", str(chainage)]
        runs[(build, "--quicklook")] = [*plain, "--quicklook", str(quicklook)]

    def fresh():
        for stale in (result, chainage, result.with_suffix(".txt"), chainage.with_suffix(".txt"), quicklook):
            stale.unlink(missing_ok=True)
        subprocess.run(["sync"], check=True)

    times = {run: [] for run in runs}
    fresh()
    timed(runs[(builds[0], "plain")], stderr=subprocess.DEVNULL)  # the inputs warm from here on
    for _ in range(rounds):
        for run, command in runs.items():
            fresh()
            times[run].append(timed(command, stderr=subprocess.DEVNULL)[0])  # the wall time
    fresh()
    return {run: (statistics.median(values), min(values), max(values)) for run, values in times.items()}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    builds = [pathlib.Path(sys.argv[1]).resolve()] + [pathlib.Path(b).resolve() for b in sys.argv[3:4]]
    side, rounds = ((sys.argv[2:3] or ["16384"])[0].split(":") + ["7"])[:2]
    side, rounds = int(side), int(rounds)
    work = pathlib.Path(tempfile.mkdtemp(prefix="talvane-outputs-"))
    try:
        m = measure(builds, side, rounds, work)
    finally:
        shutil.rmtree(work)
    print(f"{side * side / 1e6:.0f} megapixels, {rounds} rounds, load average {os.getloadavg()[0]:.1f} at the end")
    for build in builds:
        print(build)
        base = m[(build, "plain")][0]
        for (of, name), (median, low, high) in m.items():
            if of == build:
                print(f"{name:>12} {median:7.3f} s ({low:.2f}-{high:.2f}) {100 * (median / base - 1):+5.0f} %")


if __name__ == "__main__":
    main()
