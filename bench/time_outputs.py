#!/usr/bin/env python3
"""Times the whole talvane-batch process with an output beside the result against the same run
without it, on a synthetic river on disk: the network walk, a raw result, and `--chainage` to a
raw file (with --tif, a GeoTIFF result and chainage). In every round the plain run and the run with
the output alternate, each output new and a `sync` between runs, outside the timing, and with
--against the same two of another build in the same rounds; every figure is the median over the
rounds, on warm inputs, with the lower quartile and the fastest beside it, and the median CPU
time (user and system) of the process.

Usage: bench/time_outputs.py BUILD_DIR [--against OTHER_BUILD_DIR] [--tif] [SIDE[:ROUNDS]]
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


def measure(builds, side, rounds, directory, suffix):
    make = [str(builds[0] / "bench" / "make_river"), str(side), str(directory), "1"]
    river = subprocess.run(make, check=True, capture_output=True, text=True).stdout.split()
    inputs = ["--mask", str(directory / "mask.raw"), "--centerline", str(directory / "centerline.raw")]
    result, chainage = directory / f"result.{suffix}", directory / f"chainage.{suffix}"
    runs = {}
    for build in builds:
        plain = [str(build / "batch" / "talvane-batch"), *inputs, *river, "--output", str(result), "--quiet"]
        runs[(build, "plain")] = plain
        runs[(build, "--chainage")] = [*plain, "--chainage", str(chainage)]

    def fresh():
        for stale in (result, chainage, result.with_suffix(".txt"), chainage.with_suffix(".txt")):
            stale.unlink(missing_ok=True)
        subprocess.run(["sync"], check=True)

    times = {name: [] for name in runs}
    cpu = {name: [] for name in runs}
    fresh()
    timed(runs[(builds[0], "plain")], stderr=subprocess.DEVNULL)  # the inputs warm from here on
    for _ in range(rounds):
        for name, command in runs.items():
            fresh()
            wall, used = timed(command, stderr=subprocess.DEVNULL)
            times[name].append(wall)
            cpu[name].append(used)
    fresh()
    return {name: (statistics.median(values), sorted(values)[len(values) // 4], min(values))
            for name, values in times.items()}, {name: statistics.median(values) for name, values in cpu.items()}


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
    side, rounds = ((arguments or ["16384"])[0].split(":") + ["7"])[:2]
    side, rounds = int(side), int(rounds)
    work = pathlib.Path(tempfile.mkdtemp(prefix="talvane-outputs-"))
    try:
        m, cpu = measure(builds, side, rounds, work, suffix)
    finally:
        shutil.rmtree(work)
    with open("/proc/loadavg") as load:
        print(f"{side * side / 1e6:.0f} megapixels, {rounds} rounds, .{suffix}, load average {load.read().split()[0]}")
    for build in builds:
        print(build)
        plain = m[(build, "plain")]
        for name in ("plain", "--chainage"):
            median, quartile, fastest = m[(build, name)]
            over = " ".join(f"{100 * (now / then - 1):+4.0f} %" for now, then in zip(m[(build, name)], plain))
            print(f"{name:>11} {median:6.3f} s, {quartile:.3f}, {fastest:.3f}   over plain {over}"
                  f"   CPU {cpu[(build, name)]:.2f} s")


if __name__ == "__main__":
    main()
