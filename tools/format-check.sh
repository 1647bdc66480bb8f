#!/usr/bin/env bash
# Fails, naming the files, when a C++ source differs from what .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
# One clang-format for all files: starting it once per file costs a minute of
# start-ups on a small machine.
rc=0
out=$(git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h' |
  xargs -0 -r clang-format --dry-run --Werror 2>&1) || rc=$?
bad=$(printf '%s\n' "$out" |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  printf 'not formatted (run clang-format -i):\n'; printf '%s\n' "$bad" | sed 's/^/  /'
  exit 1
fi
if [ "$rc" -ne 0 ]; then
  printf '%s\n' "$out"; exit 1
fi
