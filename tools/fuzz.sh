#!/usr/bin/env bash
# Runs one fuzz target for real: tools/fuzz.sh NAME [MINUTES] [CORES]
# Builds the libFuzzer programs with clang in build-fuzz/, starts from a copy of
# the target's seed corpus and leaves what it finds in build-fuzz/found/NAME/.
# Without CORES one process runs and the first finding ends the run. CORES, a
# CPU list as taskset takes it (3, 0-3, 2,4-6), is for long runs: the run is
# pinned to those CPUs and libFuzzer forks one worker per CPU (-fork), going on
# after crashes, timeouts and memory blow-ups (each is kept as crash-*,
# timeout-* or oom-* in that directory).
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: tools/fuzz.sh NAME [MINUTES] [CORES]}
minutes=${2:-5}
cores=${3:-}
build=${VRN_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRN_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "fz_$name"
work="$build/found/$name"
mkdir -p "$work/corpus"
cp -n tests/fuzz/corpus/"$name"/* "$work/corpus/" 2>/dev/null || true
cd "$work"
args=(-max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048)
if [ -z "$cores" ]; then
  exec "../../tests/fuzz/fz_$name" "${args[@]}" corpus
fi
# The number of CPUs in the list.
count=0
IFS=, read -ra parts <<<"$cores"
for p in "${parts[@]}"; do
  if [[ $p =~ ^([0-9]+)-([0-9]+)$ ]]; then
    count=$((count + BASH_REMATCH[2] - BASH_REMATCH[1] + 1))
  elif [[ $p =~ ^[0-9]+$ ]]; then
    count=$((count + 1))
  else
    echo "tools/fuzz.sh: CORES is a CPU list such as 0-3 or 1,3: $cores" >&2
    exit 2
  fi
done
((count > 0)) || { echo "tools/fuzz.sh: no CPU in $cores" >&2; exit 2; }
exec taskset -c "$cores" "../../tests/fuzz/fz_$name" "${args[@]}" -fork="$count" \
  -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 corpus
