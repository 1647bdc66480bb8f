#!/usr/bin/env bash
# The window kit on a real terminal (tmux): Unicode frames, titles, shadows; a
# terminal smaller than 80x25; a resize taken while running; the terminal given back.
set -euo pipefail
build=${VRN_BUILD_DIR:?}
demo="$build/tests/vrn_windemo"
[ -x "$demo" ] || { echo "missing $demo"; exit 1; }
command -v tmux >/dev/null || { echo "tmux not installed"; exit 1; }

work=$(mktemp -d)
sock="$work/tmux.sock"
session="windemo$$"
cleanup() { tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen ---"; cat "$work/screen" 2>/dev/null; exit 1; }
capture() { tmux -S "$sock" capture-pane -p -t "$session" > "$work/screen"; }
# Waits until the screen contains the text.
wait_for() {
    local end=$((SECONDS + 10 * ${VRN_WAIT_SCALE:-4}))
    while ((SECONDS <= end)); do
        capture
        grep -qF -- "$1" "$work/screen" && return 0
        sleep 0.1
    done
    fail "screen never showed: $1"
}

tmux -u -S "$sock" -f /dev/null new-session -d -s "$session" -x 60 -y 20 \
    "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=screen-256color sh -c 'echo before-demo; \"$demo\" \"$work/stop\"; echo after-demo rc=\$?; sleep 600'"

# 60x20: both windows drawn, the second one clipped at the right edge.
wait_for "size 20x60"
for box in "╔" "═" "╗" "╚" "║" "┌" "─" "╟" "↑" "Vireon" "Double frame" "Escape colours"; do
    grep -qF -- "$box" "$work/screen" || fail "missing '$box' at 60x20"
done
grep -q "before-demo" "$work/screen" && fail "the alternate screen was not taken"
line=$(grep -F "┌" "$work/screen")
[ "$(printf '%s' "$line" | wc -m)" -le 60 ] || fail "line wider than the terminal"

# A resize is taken and the windows are drawn again in full.
tmux -S "$sock" resize-window -t "$session" -x 90 -y 30
wait_for "size 30x90"
grep -qF "┐" "$work/screen" || fail "second window's right corner missing at 90x30"
grep -qF "right" "$work/screen" || fail "right title missing"

# Ending gives the terminal back: the shell's lines return, no frames remain.
touch "$work/stop"
wait_for "after-demo rc=0"
grep -q "before-demo" "$work/screen" || fail "the primary screen was not restored"
grep -qF "╔" "$work/screen" && fail "frames left on the terminal"
echo "PASS"
