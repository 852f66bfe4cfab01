#!/usr/bin/env bash
# Builds and runs every test: a plain debug build (the Python package's tests included), then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then talvane-batch built without GDAL, then each fuzz target for a bounded time
# (TALVANE_FUZZ_SECONDS, 10 by default), then the end-to-end tests under valgrind's memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages "${TALVANE_BUILD_PACKAGES[@]}" "${TALVANE_PYTHON_PACKAGES[@]}" "${TALVANE_QGIS_PACKAGES[@]}"
jobs=$(nproc)
for preset in dev sanitize; do
    echo "== $preset build and tests"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
echo "== talvane-batch built without GDAL"
scripts/check_without_gdal.sh
echo "== fuzz targets"
scripts/fuzz.sh
echo "== end-to-end tests under valgrind"
scripts/valgrind.sh
