#!/usr/bin/env bash
# Builds talvane-batch optimised and times it on GeoTIFFs, in and out, against gdal_translate
# copying the mask GeoTIFF to an Int32 DEFLATE GeoTIFF on all cores, in the same run; prints the
# ratio the README quotes and what the progress lines cost.
# Usage: scripts/bench_gis.sh [SIDE[:ROUNDS] ...]   (default 8192: 64 megapixels, 5 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages "${TALVANE_BUILD_PACKAGES[@]}"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target make_river talvane-batch
echo "Whole talvane-batch process on GeoTIFFs against gdal_translate's Int32 DEFLATE copy of the mask:"
/usr/bin/python3 bench/time_gis.py build/bench "$@"
