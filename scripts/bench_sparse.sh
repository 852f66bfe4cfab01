#!/usr/bin/env bash
# Builds talvane-batch and make_long_river (preset bench) and times the long river across boxes of 1
# to 30 gigapixels in sparse tiled GeoTIFFs against the dense run of as many river pixels.
# Usage: scripts/bench_sparse.sh [--against OTHER_BUILD_DIR] [--half-width H] [GIGAPIXELS[:ROUNDS] ...]
#   (see bench/time_sparse.py)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages "${TALVANE_BUILD_PACKAGES[@]}"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" --target make_long_river talvane-batch talvane_gdal
/usr/bin/python3 bench/time_sparse.py build/bench "$@"
