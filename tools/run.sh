#!/usr/bin/env bash
# Builds the program and starts it. Without a configuration of the user's own
# (-C, VRN2, VIREON, VRN, or vrn2.cfg / vireon.cfg here) it shows the usage text
# until the bundled demo configuration can be started.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
bash "$src/tools/deps.sh"
cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRN_TESTS=OFF >/dev/null
cmake --build "$src/build" -j "$(nproc)" --target vrn2
has_cfg=0
for a in "$@"; do
  case "$a" in -[cC]*|/[cC]*) has_cfg=1 ;; esac
done
[ -n "${VRN2:-}${VIREON:-}${VRN:-}" ] && has_cfg=1
[ -e vrn2.cfg ] || [ -e vireon.cfg ] && has_cfg=1
if [ "$has_cfg" = 1 ]; then
  exec "$src/build/vrn2" "$@"
fi
exec "$src/build/vrn2" -?
