#!/usr/bin/env bash
# Builds talvane3 and talvane-batch and runs talvane3 on the sample river (images/sample/, made
# by scripts/make_sample.py) with the answers in samples/sample.answers. The run is detached from
# the terminal, so each pause of the fill's trace ends at once, as it does with no console; the
# transcript goes to a file.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages "${TALVANE_BUILD_PACKAGES[@]}"

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
cmake --preset release >/dev/null
cmake --build --preset release --target talvane3 talvane-batch -j "$jobs" >/dev/null

transcript=build/sample-transcript.txt
result=images/sample/river_talvane_m4.raw
status=0
setsid --wait build/release/talvane3 <samples/sample.answers >"$transcript" || status=$?
if [ "$status" -ne 0 ]; then
    echo "talvane3 ended with status $status; its transcript is in $transcript:" >&2
    tail -n 5 "$transcript" >&2
    exit "$status"
fi

python3 - "$transcript" "$result" images/sample/river_mask.raw <<'PY'
import re, struct, sys
transcript_path, result_path, mask_path = sys.argv[1:]
transcript = open(transcript_path, encoding="latin-1").read()
# A pass begins with its modif line right before the first scanned pixel.
passes = [int(n) for n in re.findall(r"\n modif = (\d+) (?=\n mask\[1\]\[1\]=)", transcript)]
filled = passes[1:] + [0]
print(f"Transcript: {transcript_path} ({transcript.count(chr(10))} lines)")
for warning in re.findall(r"\n (Warning: [^\n]*)", transcript):
    print(f"  {warning}")
print(f"  the fill ran {len(passes)} passes, filling {', '.join(map(str, filled))} pixels")
result = open(result_path, "rb").read()
mask = open(mask_path, "rb").read()
values = struct.unpack(f"<{len(result) // 4}i", result)
valued = [v for v in values if v != -99999]
unvalued_river = sum(1 for m, v in zip(mask, values) if m == 1 and v == -99999)
print(f"Result: {result_path} and its descriptor {result_path[:-4]}.txt")
print(f"  {len(result)} bytes: {len(values)} pixels of 32-bit centimetres (-99999: no value), {len(valued)} valued")
if valued:
    print(f"  altitudes from {min(valued) / 100:.2f} m to {max(valued) / 100:.2f} m")
print(f"  river pixels left without a value: {unvalued_river} (on the raster's edge, or cut off from the centerline)")
PY
