#!/usr/bin/env bash
# Builds the Python module optimised and times it: talvane.fill against talvane-batch on one
# large river, and fill_many on Dask against the same rivers one after another.
# Usage: scripts/bench-python.sh [SIDE [RIVERS SIDE WORKERS]]   (see bench/python_bench.py)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages "${TALVANE_BUILD_PACKAGES[@]}" "${TALVANE_PYTHON_PACKAGES[@]}" libbenchmark-dev
cmake --preset bench -DTALVANE_PYTHON=ON >/dev/null
cmake --build --preset bench -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target talvane_python make_river talvane-batch
/usr/bin/python3 bench/python_bench.py build/bench "$@"
