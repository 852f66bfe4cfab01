#!/usr/bin/env bash
# Builds talvane3 and runs it on the sample river (images/sample/, made by scripts/make_sample.py)
# with the answers in samples/sample.answers. The run is detached from the terminal, so each
# pause of the fill's trace ends at once, as it does with no console; the transcript goes to a file.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
talvane_need_packages "${TALVANE_BUILD_PACKAGES[@]}"

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
cmake --preset release >/dev/null
cmake --build --preset release --target talvane3 -j "$jobs" >/dev/null

transcript=build/sample-transcript.txt
result=images/sample/river_talvane_m4.raw
status=0
setsid --wait build/release/talvane3 <samples/sample.answers >"$transcript" || status=$?
if [ "$status" -ne 0 ]; then
    echo "talvane3 ended with status $status; its transcript is in $transcript:" >&2
    tail -n 5 "$transcript" >&2
    exit "$status"
fi

echo "Transcript: $transcript ($(wc -l <"$transcript") lines); it ends with:"
tail -n 3 "$transcript"
echo
echo "Result: $result and its descriptor ${result%.raw}.txt"
python3 - "$result" images/sample/river_mask.raw <<'PY'
import struct, sys
result = open(sys.argv[1], "rb").read()
mask = open(sys.argv[2], "rb").read()
values = struct.unpack(f"<{len(result) // 4}i", result)
valued = [v for v in values if v != -99999]
river = sum(1 for b in mask if b == 1)
print(f"  {len(result)} bytes: {len(values)} pixels of 32-bit centimetres, {len(valued)} valued "
      f"({river} river pixels in the mask)")
if valued:
    print(f"  altitudes from {min(valued) / 100:.2f} m to {max(valued) / 100:.2f} m")
PY
