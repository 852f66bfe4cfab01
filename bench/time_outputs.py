#!/usr/bin/env python3
"""Times the whole talvane-batch process with an output beside the result against the same run
without it, on a synthetic river on disk: the network walk, a raw result, and `--chainage` to a
raw file. In every round the plain run and the run with the output alternate, each output new and
a `sync` between runs, outside the timing; every figure is the median over the rounds, on warm
inputs.

Usage: bench/time_outputs.py BUILD_DIR [SIDE[:ROUNDS]]
  BUILD_DIR holds batch/talvane-batch and bench/make_river (the bench preset's build/bench);
  a SIDE x SIDE river (default 16384, 256 megapixels at about 4.7 % river) over ROUNDS rounds
  (default 7). It needs about 11 bytes of disk per pixel under $TMPDIR.
"""

import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

from time_batch import timed


def measure(build, side, rounds, directory):
    make = [str(build / "bench" / "make_river"), str(side), str(directory), "1"]
    river = subprocess.run(make, check=True, capture_output=True, text=True).stdout.split()
    inputs = ["--mask", str(directory / "mask.raw"), "--centerline", str(directory / "centerline.raw")]
    result, chainage = directory / "result.raw", directory / "chainage.raw"
    plain = [str(build / "batch" / "talvane-batch"), *inputs, *river, "--output", str(result), "--quiet"]
    runs = {"plain": plain, "--chainage": [*plain, "--chainage", str(chainage)]}

    def fresh():
        for stale in (result, chainage, result.with_suffix(".txt"), chainage.with_suffix(".txt")):
            stale.unlink(missing_ok=True)
        subprocess.run(["sync"], check=True)

    times = {name: [] for name in runs}
    fresh()
    timed(plain, stderr=subprocess.DEVNULL)  # the inputs warm from here on
    for _ in range(rounds):
        for name, command in runs.items():
            fresh()
            times[name].append(timed(command, stderr=subprocess.DEVNULL))
    fresh()
    return {name: (statistics.median(values), min(values), max(values)) for name, values in times.items()}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    side, rounds = ((sys.argv[2:] or ["16384"])[0].split(":") + ["7"])[:2]
    side, rounds = int(side), int(rounds)
    work = pathlib.Path(tempfile.mkdtemp(prefix="talvane-outputs-"))
    try:
        m = measure(build, side, rounds, work)
    finally:
        shutil.rmtree(work)
    base = m["plain"][0]
    print(f"{side * side / 1e6:.0f} megapixels, {rounds} rounds")
    for name, (median, low, high) in m.items():
        print(f"{name:>11} {median:7.3f} s ({low:.2f}-{high:.2f}) {100 * (median / base - 1):+5.0f} %")


if __name__ == "__main__":
    main()
