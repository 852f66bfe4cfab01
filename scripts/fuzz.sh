#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time from its committed corpus.
# Any finding fails the run; the crashing input is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages "${TALVANE_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
seconds=${TALVANE_FUZZ_SECONDS:-10}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target fuzz_answers fuzz_descriptor fuzz_fill
mkdir -p build/fuzz/findings
for target in answers descriptor fill; do
    echo "== fuzz_$target for ${seconds}s"
    work=$(mktemp -d)
    cp -r "fuzz/corpus/$target/." "$work/"
    build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -print_final_stats=0 \
        -artifact_prefix=build/fuzz/findings/$target- "$work" 2>build/fuzz/fuzz_$target.log \
        || { tail -n 40 build/fuzz/fuzz_$target.log; rm -rf "$work"
             echo "Finding kept in build/fuzz/findings/; replay it with build/fuzz/fuzz/fuzz_$target FILE" >&2
             exit 1; }
    tail -n 1 build/fuzz/fuzz_$target.log
    rm -rf "$work"
done
