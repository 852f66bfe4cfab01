#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them side by side for a bounded time, each from its committed corpus.
# Any finding fails the run; the crashing input is left in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages "${TALVANE_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
seconds=${TALVANE_FUZZ_SECONDS:-10}
targets=(answers descriptor fill)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
mkdir -p build/fuzz/findings
# All targets at once, each on a core for at least its seconds: with fewer cores than targets the
# run lasts as much longer as the cores are shared.
cores=$(nproc)
wall=$(( (seconds * ${#targets[@]} + cores - 1) / (cores < ${#targets[@]} ? cores : ${#targets[@]}) ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "== ${targets[*]/#/fuzz_} for ${wall}s, ${seconds}s of a core each at least"
declare -A fuzzing
for target in "${targets[@]}"; do
    mkdir "$work/$target"
    cp -r "fuzz/corpus/$target/." "$work/$target/"
    build/fuzz/fuzz/fuzz_$target -max_total_time="$wall" -timeout=10 -print_final_stats=0 \
        -artifact_prefix=build/fuzz/findings/$target- "$work/$target" 2>build/fuzz/fuzz_$target.log &
    fuzzing[$target]=$!
done
found=0
for target in "${targets[@]}"; do
    if wait "${fuzzing[$target]}"; then
        echo "fuzz_$target: $(tail -n 1 build/fuzz/fuzz_$target.log)"
    else
        tail -n 40 build/fuzz/fuzz_$target.log
        echo "fuzz_$target found a fault: kept in build/fuzz/findings/; replay it with build/fuzz/fuzz/fuzz_$target FILE" >&2
        found=1
    fi
done
exit "$found"
