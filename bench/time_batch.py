#!/usr/bin/env python3
"""Times the whole talvane-batch process on synthetic rivers on disk against the floor of reading
its inputs and writing its output, and measures its peak resident memory, private and file-backed.

The floor is `cat` of the two input rasters to /dev/null plus `dd` writing as many bytes as the
result raster into a new file in the same directory, each a process of its own, as talvane-batch
is. In every round the three run one after the other, each output new and a `sync` between runs,
outside the timing; every figure is the median over the rounds, on warm inputs. Memory comes from
one more run whose /proc/PID/status is polled: the peak of RssAnon (private) and of RssFile
(file-backed, the program and libraries among it), and VmHWM, the peak of both together.

Usage: bench/time_batch.py BUILD_DIR [--threads N] [--defaults] [SIDE[:ROUNDS[:HALF_WIDTH]] ...]
  --threads N is passed to talvane-batch (default: its own, the free cores);
  --defaults runs talvane-batch with its default options (network walk, distance interpolation)
  instead of --like-console (the console program's rules);
  BUILD_DIR holds batch/talvane-batch and bench/make_river (the bench preset's build/bench);
  each SIDE gives a SIDE x SIDE river, timed over ROUNDS rounds (default 5), its main channel
  HALF_WIDTH pixels on either side of the centerline (default SIDE/64, about 4.7 % river).
  Default: 64 and 256 megapixels, 256 again at about 1 % river, 1 gigapixel over 3 rounds and
  4 gigapixels once, last (it needs 40 GB of disk; a size the disk cannot hold is left out with
  a word). The files of each size are deleted before the next; the work directory is under
  $TMPDIR (put it on the disk to be measured).
"""

import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

POLL_S = 0.002


def exit_if_failed(command, status):
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"time_batch: {command[0]} failed with status {code}")


def timed(command, **kwargs):
    """Wall time and CPU time (user and system) in seconds of one process."""
    started = time.perf_counter()
    child = subprocess.Popen(command, **kwargs)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - started
    exit_if_failed(command, status)
    return elapsed, usage.ru_utime + usage.ru_stime


def resident_fields(pid):
    """The resident-memory fields of /proc/PID/status in bytes; none once the process has ended."""
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name == "State" and value.split()[0] in ("Z", "X"):
                return {}
            if name in ("RssAnon", "RssFile", "VmHWM"):
                fields[name] = int(value.split()[0]) * 1024
    return fields


def peak_memory(command):
    """Peak private, file-backed and total resident bytes of one process, polled until it ends."""
    child = subprocess.Popen(command)
    peaks = {"RssAnon": 0, "RssFile": 0, "VmHWM": 0}
    while fields := resident_fields(child.pid):
        for name in peaks:
            peaks[name] = max(peaks[name], fields.get(name, 0))
        time.sleep(POLL_S)
    _, status, usage = os.wait4(child.pid, 0)
    exit_if_failed(command, status)
    peaks["VmHWM"] = max(peaks["VmHWM"], usage.ru_maxrss * 1024)
    return peaks


def river_pixels(mask_path):
    """Pixels of the mask that are exactly 1."""
    count = 0
    with open(mask_path, "rb") as mask:
        while chunk := mask.read(1 << 24):
            count += chunk.count(1)
    return count


def measure(build, side, rounds, half_width, directory, threads, console):
    make = [str(build / "bench" / "make_river"), str(side), str(directory), "1"]
    if half_width:
        make.append(str(half_width))
    river = subprocess.run(make, check=True, capture_output=True, text=True).stdout.split()
    inputs = [str(directory / "mask.raw"), str(directory / "centerline.raw")]
    result = directory / "result.raw"
    floor_file = directory / "floor.raw"
    batch = [str(build / "batch" / "talvane-batch"), "--mask", inputs[0], "--centerline", inputs[1],
             *river, *(["--like-console"] if console else []), "--output", str(result), "--quiet",
             *(["--threads", threads] if threads else [])]
    read_floor = ["cat", *inputs]
    write_floor = ["dd", "if=/dev/zero", f"of={floor_file}", f"bs={4 * side}", f"count={side}", "status=none"]

    def fresh():
        for stale in (result, result.with_suffix(".txt"), floor_file):
            stale.unlink(missing_ok=True)
        subprocess.run(["sync"], check=True)

    pixels = side * side
    river_count = river_pixels(inputs[0])  # reads the mask once: the inputs are warm from here on
    subprocess.run(read_floor, check=True, stdout=subprocess.DEVNULL)
    runs = {"batch": [], "cpu": [], "read": [], "write": []}
    for _ in range(rounds):
        fresh()
        wall, cpu = timed(batch)
        runs["batch"].append(wall)
        runs["cpu"].append(cpu)
        if result.stat().st_size != 4 * pixels:
            sys.exit("time_batch: the result raster has the wrong size")
        fresh()
        runs["read"].append(timed(read_floor, stdout=subprocess.DEVNULL)[0])
        fresh()
        runs["write"].append(timed(write_floor)[0])
    fresh()
    memory = peak_memory(batch)
    fresh()

    median = {name: statistics.median(values) for name, values in runs.items()}
    floor = median["read"] + median["write"]
    return {
        "megapixels": pixels / 1e6,
        "river_percent": 100.0 * river_count / pixels,
        "batch_s": median["batch"],
        "batch_range": (min(runs["batch"]), max(runs["batch"])),
        "cpu_s": median["cpu"],
        "floor_s": floor,
        "ratio": median["batch"] / floor,
        "ns_per_pixel": median["batch"] / pixels * 1e9,
        "private_per_pixel": memory["RssAnon"] / pixels,
        "private_per_river_pixel": memory["RssAnon"] / max(river_count, 1),
        "file_backed_mb": memory["RssFile"] / 1e6,
        "peak_mb": memory["VmHWM"] / 1e6,
    }


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    rivers = sys.argv[2:]
    threads, console = None, True
    while rivers[:1] in (["--threads"], ["--defaults"]):
        if rivers[0] == "--defaults":
            console, rivers = False, rivers[1:]
        elif len(rivers) > 1:
            threads, rivers = rivers[1], rivers[2:]
        else:
            sys.exit(__doc__)
    sizes = []
    for river in rivers or ["8192", "16384", "16384:5:52", "32768:3", "65535:1"]:
        parts = river.split(":")
        side, rounds, half_width = parts + ["5", "0"][len(parts) - 1:]
        sizes.append((int(side), int(rounds), int(half_width)))
    print(f"{'Mpx':>6} {'river %':>7} {'batch s':>8} {'(min-max)':>13} {'CPU s':>6} {'floor s':>8} {'ratio':>6} {'ns/px':>6} "
          f"{'private B/px':>12} {'B/river px':>10} {'file MB':>8} {'peak MB':>8}")
    for side, rounds, half_width in sizes:
        work = pathlib.Path(tempfile.mkdtemp(prefix="talvane-time-"))
        needed = 10 * side * side  # two inputs, the result and the floor's file
        if shutil.disk_usage(work).free < needed + (1 << 30):
            print(f"{side * side / 1e6:6.0f}  left out: {needed / 1e9:.0f} GB of disk needed under {work.parent}")
            work.rmdir()
            continue
        try:
            m = measure(build, side, rounds, half_width, work, threads, console)
        finally:
            shutil.rmtree(work)
        low, high = m["batch_range"]
        print(f"{m['megapixels']:6.0f} {m['river_percent']:7.2f} {m['batch_s']:8.3f} "
              f"{f'({low:.2f}-{high:.2f})':>13} {m['cpu_s']:6.2f} {m['floor_s']:8.3f} {m['ratio']:6.2f} {m['ns_per_pixel']:6.2f} "
              f"{m['private_per_pixel']:12.3f} {m['private_per_river_pixel']:10.2f} {m['file_backed_mb']:8.1f} "
              f"{m['peak_mb']:8.1f}", flush=True)


if __name__ == "__main__":
    main()
