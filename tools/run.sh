#!/usr/bin/env bash
# Builds the program and starts it. Without a configuration of the user's own
# (-C, VRN2, VIREON, VRN, or vrn2.cfg / vireon.cfg here) it starts on the
# bundled demo, made afresh in ~/.vireon-demo so that no file of the user's is
# touched.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
bash "$src/tools/deps.sh" run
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
demo="${HOME:-/tmp}/.vireon-demo"
if [ -e "$demo" ] && [ ! -e "$demo/.vireon-demo" ]; then
  demo=$(mktemp -d)   # the name is taken by something else: leave it alone
fi
mkdir -p "$demo"
touch "$demo/.vireon-demo"
python3 "$src/tests/fixtures/demo/make_demo.py" "$demo"
exec "$src/build/vrn2" "-C$demo/vireon.cfg" "$@"
