#!/usr/bin/env bash
# The layer check passes on the tree as it is and fails, naming the file, on a
# copy with one include planted from a lower layer into a higher one; an
# exception that matches nothing fails it too.
set -euo pipefail
src=${VRN_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$src/tools/layer-check.py" "$src"
mkdir -p "$tmp/tools"
cp "$src/tools/layers.txt" "$tmp/tools/"
for d in $(grep -v '^\s*\(#\|allow\|$\)' "$src/tools/layers.txt" | cut -d/ -f1 | sort -u); do
    cp -r "$src/$d" "$tmp/"
done
python3 "$src/tools/layer-check.py" "$tmp"

fails() {  # the check must fail and say $1
    local out rc=0
    out=$(python3 "$src/tools/layer-check.py" "$tmp" 2>&1) || rc=$?
    if [ "$rc" -eq 0 ] || ! grep -qF "$1" <<<"$out"; then
        printf 'expected a failure naming %s, got (rc %s):\n%s\n' "$1" "$rc" "$out"
        exit 1
    fi
}
# A general-library header reaching up into the window kit.
printf '#pragma once\n#include "winkit/window.h"\n' >"$tmp/lib/planted.h"
fails 'lib/planted.h:2: includes winkit/window.h'
rm "$tmp/lib/planted.h"
# Inside app/: the configuration reaching up into the reader.
printf '#include "app/reader/reader.h"\n' >"$tmp/app/config/planted.cpp"
fails 'app/config/planted.cpp:1: includes app/reader/reader.h'
rm "$tmp/app/config/planted.cpp"
# A stale exception.
echo 'allow lib/* -> msgbase/area.h' >>"$tmp/tools/layers.txt"
fails 'exception matches nothing'
echo 'layer check: ok'
