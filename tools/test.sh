#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test; arguments go to ctest (a filtered run skips the benchmarks'
# smoke run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
# No source includes a layer above its own (tools/layers.txt).
python3 tools/layer-check.py .
build=${VRN_TEST_BUILD:-build-test}
# Line tables are all the sanitizers' reports need; full debug information
# makes the objects twice as big and the build slower. The benchmarks are built
# here too (they reuse the libraries): their smoke run below uses this build.
# clang compiles this code base about twice as fast as gcc with the sanitizers
# on; an existing build made with another compiler is configured afresh.
compilers=()
if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null && command -v clang >/dev/null; then
    compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
# Ninja compiles the sources of every library in one pool, where make finishes
# a library before it starts the one above it (cores idle at each step); a
# build made with another generator keeps its own.
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
cmake -S . -B "$build" "${generator[@]}" "${compilers[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DVRN_SANITIZE=ON -DVRN_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The benchmarks' smoke run goes on beside the tests (its figures mean nothing);
# its report follows theirs.
smoke_pid=
if [ $# -eq 0 ] && [ -f tools/bench_peers.sh ] && [ -r tools/bench_peers.sh ]; then
    smoke_log=$(mktemp)
    trap 'rm -f "$smoke_log"' EXIT
    VRN_BENCH_BUILD="$build" bash tools/bench_peers.sh --smoke >"$smoke_log" 2>&1 &
    smoke_pid=$!
fi
# Two tests a core: a terminal test spends part of its time waiting for the
# program it drives, and a second one fills that time.
rc=0
(cd "$build" && ctest --output-on-failure -j "$(($(nproc) * 2))" "$@") || rc=$?
if [ -n "$smoke_pid" ]; then
    smoke_rc=0
    wait "$smoke_pid" || smoke_rc=$?
    cat "$smoke_log"
    [ "$smoke_rc" -eq 0 ] || { echo "the benchmarks' smoke run failed" >&2; rc=1; }
fi
exit "$rc"
