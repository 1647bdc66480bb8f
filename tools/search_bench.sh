#!/usr/bin/env bash
# Times the search matchers on 100 MB of generated message text and, on the
# same bytes in the same run, grep -F (with and without case) and grep -E.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VRN_BENCH_BUILD:-build-searchbench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVRN_BENCH=ON &&
       cmake --build "$build" -j "$(nproc)" --target vrn_bench; } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
fi
data="$work/messages.txt"

VRN_SEARCH_DATA="$data" "$build/bench/vrn_bench" --benchmark_filter=Search --benchmark_format=json >"$work/bench.json"

python3 - "$work/bench.json" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    mbs = b["bytes_per_second"] / 1e6
    name = b["name"].split("/")[0].removeprefix("BM_")
    print(f'{name:<28} {mbs:10.1f} MB/s   {int(b.get("lines", 0)):8d} lines')
PY

size=$(stat -c %s "$data")
# Each grep once to warm the cache, then timed; -c counts matching lines as the
# matchers above do.
run_grep() {
    local name=$1
    shift
    grep -c "$@" "$data" >/dev/null || true
    local t0 t1 lines
    t0=$(date +%s%N)
    lines=$(grep -c "$@" "$data" || true)
    t1=$(date +%s%N)
    awk -v n="$name" -v s="$size" -v ns=$((t1 - t0)) -v l="$lines" \
        'BEGIN { printf "%-28s %10.1f MB/s   %8d lines\n", n, s / 1e6 / (ns / 1e9), l }'
}
run_grep "grep -F word" -F zephyr
run_grep "grep -F -i word" -F -i ZEPHYR
run_grep "grep -E regex" -E 'fidonet [0-9]+:[0-9]+/[0-9]+'
