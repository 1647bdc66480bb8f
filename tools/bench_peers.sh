#!/usr/bin/env bash
# Times each job of the program beside the best tool for it (crashmail, vim, a
# minimal ncurses program, grep, ripgrep, iconv) on the same generated
# input in the same run, alternating, and prints the medians and their ratios
# as a markdown table. The release is built in its own directory (incremental
# after the first time).
#   tools/bench_peers.sh            five rounds at full size
#   tools/bench_peers.sh --smoke    everything once at tiny sizes, no timing checked
#   tools/bench_peers.sh --rows 'msg_write|startup' --rounds 7 --large
# Run it on a quiet machine, or pinned (taskset) away from other work.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VRN_BENCH_BUILD:-build-bench}
jobs=${VRN_BUILD_JOBS:-$(nproc)}
for tool in crashmail vim rg iconv cc; do
    command -v "$tool" >/dev/null || { echo "bench_peers: $tool is missing (tools/deps.sh installs it)" >&2; exit 1; }
done
smoke=0
for arg in "$@"; do [ "$arg" != --smoke ] || smoke=1; done
# A smoke run only checks that every row runs: it may use a build that
# already has the benchmarks (the test build), whatever its type.
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRN_BENCH=ON -DVRN_TESTS=OFF -DVRN_SANITIZE=OFF)
if ((smoke)) && grep -q '^VRN_BENCH:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    configure=()
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B "$build" "${configure[@]}" &&
       cmake --build "$build" -j "$jobs" --target vrn2 vrn_bench; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
exec python3 tools/bench_peers.py --build "$build" "$@"
