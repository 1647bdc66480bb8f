#!/usr/bin/env bash
# The write command's clipboard choice: the message, under its header block,
# reaches tmux's paste buffer through the terminal (OSC 52), and the reader
# carries on with the message it showed.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

make_areas
start_program 80 24
# tmux takes the clipboard sequence into a paste buffer only when told to.
tmux -L "$sock" set-option -g set-clipboard on
wait_for "Crash echo" 20
check "area list comes up" $?
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : Echo one" 20
check "the echo area opens at its first message" $?

buffer() { tmux -L "$sock" show-buffer 2>/dev/null; }
keys w
wait_for "Clipboard" 10
check "the write menu offers the clipboard" $?
keys c
wait_until 10 sh -c "tmux -L '$sock' show-buffer 2>/dev/null | grep -qF 'First echo message.'"
check "the message text is in the paste buffer" $?
buffer | grep -qF " Subj : Echo one"
check "under its header block" $?
! buffer | grep -qF "Second echo message"
check "and nothing of the next message" $?
wait_for " Subj : Echo one" 10
check "the reader shows the message again" $?

keys M-x
wait_for "Quit Vireon?" 10
keys y
wait_rc 20 && [ "$(cat "$tmp/rc")" = 0 ]
check "the program ends normally" $?
exit $fail
