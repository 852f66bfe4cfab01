#!/usr/bin/env bash
# Runs the end-to-end tests with the programs they start under valgrind's memcheck. Any memory
# error fails the run, and so does any leak but the rasters the console program keeps to its end
# on purpose and what the libraries talvane-batch links keep (tests/valgrind.supp names them).
# talvane3 runs under the checker in every test; talvane-batch, whose GIS libraries take seconds
# to load under it, in a few tests that reach each of its stages (the sanitizer build checks it
# in all of them).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages "${TALVANE_BUILD_PACKAGES[@]}" "${TALVANE_PYTHON_PACKAGES[@]}" valgrind
jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
# The programs are built without the optimiser, so nothing of theirs is inlined: reading the
# libraries' inlining takes a fifth of the checker's start, once per program started.
export TALVANE_TEST_WRAPPER="valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all
    --errors-for-leak-kinds=all --read-inline-info=no --suppressions=$PWD/tests/valgrind.supp"
# The tests that start talvane-batch alone would only run again as in the plain build.
batch_alone='^(Batch\.(EveryOutput|HelpAndVersion|SameResultAndReport|SummaryOnStandard|ThreadsTheSystem)|GdalModule\.|BatchGisDem\.|BatchGisNetwork\.|BatchInterrupted\.|BatchNetwork\.|GisBatch\.|SampleRun\.Batch)'
TALVANE_TEST_WRAPPED=talvane3 ctest --preset dev -L console -E "$batch_alone" -j "$jobs"
ctest --preset dev -j "$jobs" \
    -R '^(Batch\.SameAsTalvane3OnTheSampleRiver|Batch\.EveryOutputErrorNamesItsCauseAndLeavesNothing|GisBatch\.QuicklookShowsTheRiverAtAGlanceAndLiesInPlace|BatchGisDem\.FromAMaskADemAndTheTwoEndsAlone)$'
