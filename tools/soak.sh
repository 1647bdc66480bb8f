#!/bin/bash
# Interrupted writes, over and over: tools/soak.sh FORMAT MINUTES [SEED]
# FORMAT is squish, msg, jam or all. Each round stops a save, change, delete or
# header change at a random file-changing call (SIGKILL or a failing call) and
# checks that the base reads as before or after and takes the next message.
# Prints per format: messages, kills, faults, lost (must be 0).
set -u
FORMAT=${1:?usage: tools/soak.sh FORMAT MINUTES [SEED]}
MINUTES=${2:?usage: tools/soak.sh FORMAT MINUTES [SEED]}
SEED=${3:-$RANDOM}
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${VRN_BUILD_DIR:-$HERE/build-test}
SOAK=$BUILD/tests/vrn_soak
[ -x "$SOAK" ] || SOAK=$(find "$BUILD" -name vrn_soak -type f -perm -u+x 2>/dev/null | head -1)
[ -x "$SOAK" ] || { echo "vrn_soak not built (cmake --build $BUILD --target vrn_soak)"; exit 1; }
SECONDS_TO_RUN=$(awk -v m="$MINUTES" 'BEGIN { printf "%.1f", m * 60 }')
echo "soak: $FORMAT for $SECONDS_TO_RUN s, seed $SEED"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} exec "$SOAK" "$FORMAT" "$SECONDS_TO_RUN" "$SEED"
