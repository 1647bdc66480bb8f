#!/usr/bin/env bash
# Builds the program and starts it. Without a configuration of the user's own
# (-C, VRN2, VIREON, VRN or vrn2.cfg here) it starts on the bundled demo.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
bash "$src/tools/deps.sh"
cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRN_TESTS=OFF >/dev/null
cmake --build "$src/build" -j "$(nproc)" --target vrn2
exec "$src/build/vrn2" "$@"
