#!/usr/bin/env bash
# Runs one fuzz target for real: tools/fuzz.sh NAME [MINUTES]
# Builds the libFuzzer programs with clang in build-fuzz/, starts from a copy of
# the target's seed corpus and leaves what it finds in build-fuzz/found/NAME/.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: tools/fuzz.sh NAME [MINUTES]}
minutes=${2:-5}
build=${VRN_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRN_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "fz_$name"
work="$build/found/$name"
mkdir -p "$work/corpus"
cp -n tests/fuzz/corpus/"$name"/* "$work/corpus/" 2>/dev/null || true
cd "$work"
exec "../../tests/fuzz/fz_$name" -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 corpus
