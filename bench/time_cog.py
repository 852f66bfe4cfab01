#!/usr/bin/env python3
"""Times talvane-batch writing its result as a Cloud-Optimized GeoTIFF (`--cog`) against the same
run writing a plain GeoTIFF, and polls the peak private memory (RssAnon) of each.

The synthetic river of make_river is read from raw files (so that the result's writing is what
differs); the result is Float32 by default, Int32 with `--ot Int32`. In every round each build's
plain and `--cog` runs alternate, each output new and a `sync` between runs outside the timing;
every figure is the median over the rounds, with the range, on warm inputs. Memory comes from one
more run of each, /proc/PID/status polled.

Usage: bench/time_cog.py [--ot TYPE] BUILD_DIR [BUILD_DIR ...] -- [SIDE[:ROUNDS] ...]
  each BUILD_DIR holds batch/talvane-batch; the first also bench/make_river (the bench preset's
  build/bench); a baseline build beside the new one is measured in the same rounds. Each SIDE
  gives a SIDE x SIDE river (default 8192 and 16384: 64 and 256 megapixels, 5 rounds). The work
  directory is under $TMPDIR; it needs about 8 bytes of disk per pixel.
"""

import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

from time_batch import peak_memory, timed


def measure(builds, side, rounds, data_type, directory):
    make = [str(builds[0] / "bench" / "make_river"), str(side), str(directory), "1"]
    river = subprocess.run(make, check=True, capture_output=True, text=True).stdout.split()
    result = directory / "result.tif"
    commands = {}
    for build in builds:
        plain = [str(build / "batch" / "talvane-batch"), "--mask", str(directory / "mask.raw"), "--centerline",
                 str(directory / "centerline.raw"), *river, "--ot", data_type, "--output", str(result), "--quiet"]
        commands[(build, "plain")] = plain
        commands[(build, "cog")] = [*plain, "--cog"]

    def fresh():
        for stale in directory.glob("result*"):
            stale.unlink()
        subprocess.run(["sync"], check=True)

    fresh()
    timed(commands[(builds[0], "plain")], stderr=subprocess.DEVNULL)  # the inputs warm from here on
    times = {key: [] for key in commands}
    sizes = {}
    for _ in range(rounds):
        for key, command in commands.items():
            fresh()
            times[key].append(timed(command, stderr=subprocess.DEVNULL)[0])
            sizes[key] = result.stat().st_size
    memory = {}
    for key, command in commands.items():
        fresh()
        memory[key] = peak_memory(command)["RssAnon"]
    fresh()
    return {key: (statistics.median(values), min(values), max(values), memory[key], sizes[key])
            for key, values in times.items()}


def main():
    arguments = sys.argv[1:]
    data_type = "Float32"
    if arguments[:1] == ["--ot"] and len(arguments) > 1:
        data_type, arguments = arguments[1], arguments[2:]
    if "--" in arguments:
        split = arguments.index("--")
        builds, rivers = arguments[:split], arguments[split + 1:]
    else:
        builds, rivers = arguments, []
    if not builds:
        sys.exit(__doc__)
    builds = [pathlib.Path(build).resolve() for build in builds]
    print(f"load average {os.getloadavg()[0]:.1f}, {data_type} results")
    for river in rivers or ["8192", "16384"]:
        side, rounds = (river.split(":") + ["5"])[:2]
        side, rounds = int(side), int(rounds)
        work = pathlib.Path(tempfile.mkdtemp(prefix="talvane-cog-"))
        try:
            m = measure(builds, side, rounds, data_type, work)
        finally:
            shutil.rmtree(work)
        print(f"{side * side / 1e6:.0f} megapixels, {rounds} rounds")
        for build in builds:
            plain = m[(build, "plain")][0]
            for kind in ("plain", "cog"):
                median, low, high, private, size = m[(build, kind)]
                print(f"  {str(build):<40} {kind:>5} {median:7.3f} s ({low:.2f}-{high:.2f}) x{median / plain:5.2f}"
                      f"  RssAnon {private / 1e6:7.1f} MB  file {size / 1e6:7.1f} MB", flush=True)
        print(f"  load average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
