#!/usr/bin/env python3
"""Turns fill_benchmark's JSON output into the ratios the README quotes: the linear fill's time
per pixel at each size against 1 megapixel, on whole rasters and on the compact river, the
pass-by-pass fill against the linear one on the same river, and both against the number of passes
on one size.

Usage: bench/fill_ratios.py RESULTS.json   (from fill_benchmark --benchmark_out=RESULTS.json)
"""

import json
import sys


def runs(results):
    """(family, side, tributary) -> the run's counters, real time in seconds included; the median
    where the runs were repeated."""
    table = {}
    for b in results["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        family, side, tributary = b["run_name"].split("/")[:3]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        table[(family, int(side.split(":")[1]), int(tributary.split(":")[1]))] = dict(b, seconds=b["real_time"] * scale)
    return table


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        table = runs(json.load(f))

    def per_pixel(run):
        return run["seconds"] / (run["megapixels"] * 1e6)

    for family, title in (("linear_fill", "Linear fill"), ("river_fill", "Linear fill on the compact river")):
        by_size = sorted((k, v) for k, v in table.items() if k[0] == family)
        if not by_size:
            continue
        base = per_pixel(by_size[0][1])
        print(f"{title} by size (time per pixel against the smallest size; time per river pixel):")
        print(f"{'Mpx':>6} {'passes':>7} {'ns/px':>7} {'ratio':>6} {'ns/river px':>12}")
        for (_, side, _), run in by_size:
            print(f"{run['megapixels']:6.1f} {run['passes']:7.0f} {per_pixel(run) * 1e9:7.2f} "
                  f"{per_pixel(run) / base:6.2f} {run['per_river_pixel'] * 1e9:12.2f}")
        print()

    print("Pass-by-pass fill against the linear fill on the same river:")
    print(f"{'family':>28} {'Mpx':>6} {'passes':>7} {'pass-by-pass / linear':>22}")
    for (family, side, tributary), run in sorted(table.items()):
        if not family.startswith("pass_by_pass_fill"):
            continue
        twin = table.get((family.replace("pass_by_pass_fill", "linear_fill"), side, tributary))
        if twin is not None:
            print(f"{family:>28} {run['megapixels']:6.1f} {run['passes']:7.0f} {run['seconds'] / twin['seconds']:22.0f}")

    print("\nBy number of passes on one size (time per river pixel against the fewest passes):")
    print(f"{'family':>28} {'passes':>7} {'ns/river px':>12} {'ratio':>6}")
    for family in ("linear_fill_by_passes", "pass_by_pass_fill_by_passes"):
        rows = sorted((v["passes"], v) for k, v in table.items() if k[0] == family)
        if not rows:
            continue
        first = rows[0][1]["per_river_pixel"]
        for passes, run in rows:
            print(f"{family:>28} {passes:7.0f} {run['per_river_pixel'] * 1e9:12.2f} {run['per_river_pixel'] / first:6.2f}")


if __name__ == "__main__":
    main()
