#!/bin/bash
# Interrupted writes, over and over: tools/soak.sh FORMAT MINUTES [SEED]
# FORMAT is squish, msg, jam or all. Each round stops a save, change (new
# lengths of subject and text), delete or header change at a random
# file-changing call: mostly by killing its process before that system call
# (vrn_killtrace), after which another writer appends a message before our
# driver opens the base and saves one more; else by making the call fail. A
# reader that shares no driver code then compares every message whole with
# the base before and after. Prints per format: messages, kills, faults, peer
# writes between kill and reopen, lost and damaged (both must be 0).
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
