#!/usr/bin/env bash
# Runs the end-to-end tests with every program they launch under valgrind's memcheck. Any memory
# error fails the run, and so does any leak but the rasters the console program keeps to its end
# on purpose (tests/valgrind.supp names them).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages "${TALVANE_BUILD_PACKAGES[@]}" "${TALVANE_PYTHON_PACKAGES[@]}" valgrind
jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
export TALVANE_TEST_WRAPPER="valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all
    --errors-for-leak-kinds=all --suppressions=$PWD/tests/valgrind.supp"
ctest --preset dev -L console -j "$jobs"
