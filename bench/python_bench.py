#!/usr/bin/env python3
"""Times the Python package against talvane-batch on the same synthetic rivers.

1. talvane.fill on arrays already in memory against talvane-batch on the same river's files: the
   call's whole time against the core's time inside it (the run's own wall time in its report),
   which is what the binding adds, and against the talvane-batch process and its own run.
2. talvane.dask.fill_many over several rivers on a LocalCluster of several workers against the same
   jobs one after another with talvane.fill_files in one thread.

Every figure is the median of several runs on warm files, with each output new.

Usage: bench/python_bench.py BUILD_DIR [SIDE [RIVERS SIDE WORKERS]]
  BUILD_DIR holds python/talvane, batch/talvane-batch and bench/make_river (build/bench);
  default: one 8192 x 8192 river (64 megapixels), then 8 such rivers on 4 workers.
"""

import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5


def make_river(build, side, directory, seed=1):
    directory.mkdir(parents=True, exist_ok=True)
    words = subprocess.run([str(build / "bench" / "make_river"), str(side), str(directory), str(seed)],
                           check=True, capture_output=True, text=True).stdout.split()
    options = dict(zip(words[::2], words[1::2]))
    pair = lambda text: tuple(int(v) for v in text.split(","))
    ends = dict(start=pair(options["--start"]), start_altitude=float(options["--start-altitude"]),
                end=pair(options["--end"]), end_altitude=float(options["--end-altitude"]))
    return directory / "mask.raw", directory / "centerline.raw", ends, words


def median_of(runs, measure):
    return statistics.median(measure() for _ in range(runs))


def binding_against_batch(build, side, directory):
    import numpy
    import talvane

    mask_path, centerline_path, ends, words = make_river(build, side, directory)
    mask = numpy.fromfile(mask_path, numpy.uint8).reshape(side, side)
    centerline = numpy.fromfile(centerline_path, numpy.uint8).reshape(side, side)
    output, report = directory / "result.raw", directory / "report.json"
    batch = [str(build / "batch" / "talvane-batch"), "--mask", str(mask_path), "--centerline", str(centerline_path),
             *words, "--like-console", "--output", str(output), "--report", str(report), "--overwrite", "--quiet"]

    calls, cores, processes, batch_runs = [], [], [], []
    for _ in range(RUNS):
        started = time.perf_counter()
        result = talvane.fill(mask, centerline, like_console=True, **ends)
        calls.append(time.perf_counter() - started)
        cores.append(result.report["wall_time_s"])
        del result
        started = time.perf_counter()
        subprocess.run(batch, check=True)
        processes.append(time.perf_counter() - started)
        batch_runs.append(json.loads(report.read_text())["wall_time_s"])
    call, core, process, batch_run = (statistics.median(v) for v in (calls, cores, processes, batch_runs))
    if output.read_bytes() != talvane.fill(mask, centerline, like_console=True, **ends).centimetres.tobytes():
        sys.exit("python_bench: talvane.fill and talvane-batch differ")
    print(f"talvane.fill on {side} x {side} ({side * side / 1e6:.0f} megapixels), median of {RUNS}:")
    print(f"  call {call:.3f} s, the core's run inside it {core:.3f} s: the binding adds {100 * (call / core - 1):.1f} %")
    print(f"  talvane-batch process {process:.3f} s, its run {batch_run:.3f} s: "
          f"call / batch run {call / batch_run:.2f}, call / batch process {call / process:.2f}")


def dask_against_one_after_another(build, rivers, side, workers, directory):
    import talvane
    from distributed import Client, LocalCluster
    from talvane.dask import fill_many

    jobs = []
    for k in range(rivers):
        mask_path, centerline_path, ends, _ = make_river(build, side, directory / f"river{k}", seed=k + 1)
        jobs.append(dict(mask=str(mask_path), centerline=str(centerline_path), overwrite=True, like_console=True,
                         **ends))

    def one_after_another():
        started = time.perf_counter()
        for job in jobs:
            talvane.fill_files(**job)
        return time.perf_counter() - started

    serial = median_of(RUNS, one_after_another)
    print(f"{rivers} rivers of {side} x {side} on {workers} workers, median of {RUNS}:")
    print(f"  one after another {serial:.3f} s")
    # fill_many's own cluster is of threads in this process; workers in processes of their own
    # share no memory map, so their page faults do not wait on each other.
    for processes in (False, True):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=processes,
                          dashboard_address=None) as cluster, Client(cluster) as client:

            def on_dask():
                started = time.perf_counter()
                failed = [done.error for done in fill_many(jobs, client) if not done.ok]
                if failed:
                    sys.exit(f"python_bench: {failed[0]}")
                return time.perf_counter() - started

            on_dask()  # warm the workers
            parallel = median_of(RUNS, on_dask)
        kind = "processes" if processes else "threads of this process (fill_many's own cluster)"
        print(f"  fill_many on {workers} {kind}: {parallel:.3f} s, {serial / parallel:.2f} times faster")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1]).resolve()
    sys.path.insert(0, str(build / "python"))
    side = int(sys.argv[2]) if len(sys.argv) > 2 else 8192
    rivers, river_side, workers = (int(v) for v in sys.argv[3:6]) if len(sys.argv) > 5 else (8, 8192, 4)
    print(f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f}")
    with tempfile.TemporaryDirectory(dir=build) as scratch:
        binding_against_batch(build, side, pathlib.Path(scratch) / "single")
        dask_against_one_after_another(build, rivers, river_side, workers, pathlib.Path(scratch) / "many")


if __name__ == "__main__":
    main()
