#!/usr/bin/env bash
# Builds talvane-batch without GDAL (-DTALVANE_GDAL=OFF) and checks what such a build does: the
# sample river's raw result byte for byte as checked in, and a clear refusal of every GIS need.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages cmake g++ make libcli11-dev nlohmann-json3-dev zlib1g-dev
build=build/without-gdal
# Unoptimised with assertions, without the debugging information no one reads here.
cmake -S . -B "$build" -DTALVANE_GDAL=OFF -DTALVANE_TESTS=OFF -DCMAKE_BUILD_TYPE= >/dev/null
cmake --build "$build" -j "$(nproc)" --target talvane-batch >/dev/null
batch="$PWD/$build/batch/talvane-batch"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sample=(--mask "$PWD/images/sample/river_mask.raw" --centerline "$PWD/images/sample/river_centerline.raw"
        --start 17,0 --start-altitude 101.25 --end 15,49 --end-altitude 103.6 --quiet --like-console)

"$batch" "${sample[@]}" --output "$work/river.raw"
cmp "$work/river.raw" tests/data/sample/river_talvane_m4.raw
cmp "$work/river.txt" tests/data/sample/river_talvane_m4.txt

refused() {  # STATUS MESSAGE ARGUMENT...
    local status=$1 message=$2 got=0
    shift 2
    "$batch" "$@" 2>"$work/errors" || got=$?
    if [ "$got" -ne "$status" ] || ! grep -qF "$message" "$work/errors"; then
        echo "without GDAL, talvane-batch $*: status $got, expected $status with: $message" >&2
        cat "$work/errors" >&2
        exit 1
    fi
}
no_gdal="this build of talvane has no GDAL:"
refused 1 "$no_gdal writing '$work/river.tif' needs it; only .raw rasters can be read and written" \
    "${sample[@]}" --output "$work/river.tif"
refused 2 "$no_gdal --quicklook needs it" "${sample[@]}" --output "$work/other.raw" --quicklook "$work/q.png"
refused 2 "$no_gdal --centerline 'centerline.tif' needs it" "${sample[@]:0:2}" --centerline centerline.tif \
    "${sample[@]:4}" --output "$work/other.raw"
refused 2 "$no_gdal --dem 'dem.tif' needs it" "${sample[@]:0:2}" "${sample[@]:4:2}" "${sample[@]:8:2}" \
    --dem dem.tif --output "$work/other.raw"
if [ -n "$(ls -A "$work" | grep -v -e '^river.raw$' -e '^river.txt$' -e '^errors$')" ]; then
    echo "without GDAL, a refused run left files behind: $(ls -A "$work")" >&2
    exit 1
fi
echo "talvane-batch without GDAL: raw rasters as before, every GIS need refused"
