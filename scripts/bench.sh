#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them: the linear fill against the pass-by-pass fill,
# the network walk per centerline pixel, then the whole talvane-batch process against the floor of reading and writing its files.
# Prints the ratios bench/README.md quotes; the raw results stay in build/bench/fill_benchmark.json.
# Usage: scripts/bench.sh [SIDE[:ROUNDS[:HALF_WIDTH]] ...]   (the rivers the whole process is
# timed on; see bench/time_batch.py: by default 64 megapixels to 4 gigapixels, 40 GB of disk)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages "${TALVANE_BUILD_PACKAGES[@]}" libbenchmark-dev
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target fill_benchmark walk_benchmark make_river talvane-batch
build/bench/bench/fill_benchmark --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out=build/bench/fill_benchmark.json --benchmark_out_format=json
echo
/usr/bin/python3 bench/fill_ratios.py build/bench/fill_benchmark.json
echo
echo "The network walk on broken centerlines:"
build/bench/bench/walk_benchmark
echo
echo "Whole talvane-batch process against the read-and-write floor:"
/usr/bin/python3 bench/time_batch.py build/bench "$@"
