#!/usr/bin/env bash
# The lock of a Hudson base in a terminal: while another program holds byte 407
# of msginfo.bbs (the byte Hudson tossers and BBS packages lock), saving a new
# message waits with the retry prompt, asks the holder to let go by creating
# mbunlock.now and stores nothing; once the lock is gone the message is stored
# and read back, and the exit code says an echomail message was written.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
trap '[ -n "$lock_holder" ] && kill "$lock_holder" 2>/dev/null; stop_program; rm -rf "$tmp"' EXIT

c="$tmp/cfg"
h="$c/hudson"
mkdir -p "$h" "$tmp/run" "$tmp/home"
cat >"$c/vrn2.cfg" <<CFG
USERNAME Joe Sysop
ADDRESS 2:200/100
HUDSONPATH $h
AREASCAN *
AREADEF HUDS.ECHO "Hudson echo" 0 ECHO HUDSON 1 2:200/100
CFG

# The start creates the empty base; the reader then enters its board.
start_program 80 24 -EHUDS.ECHO
wait_for "Read All - Msg 0 of 0" 20
check "the empty Hudson board is entered" $?
[ -s "$h/msginfo.bbs" ] && [ ! -s "$h/msghdr.bbs" ]
check "the base was created empty" $?

# Another program's lock on the lock byte, held until told to let go.
hold_lock "$h/msginfo.bbs" 407 || die "the lock could not be taken"

keys e
accept_header && type_to_save_menu "Stored once the lock was given back."
check "the editor opens on a new message and takes its text" $?
keys Enter
wait_re 'Lock retry \([0-9]+\)\. Press ESC to exit Vireon\.' 10
check "the save waits with the retry prompt" $?
wait_for " Wait: " 5 && screen | grep -qF "msginfo.bbs is locked"
check "the wait window names the locked file" $?
unlock_asked() { [ -e "$h/mbunlock.now" ]; }
wait_until 10 unlock_asked
check "the holder is asked to let go (mbunlock.now)" $?
wait_re 'Lock retry \(([3-9]|[1-9][0-9]+)\)' 10 && [ ! -s "$h/msghdr.bbs" ]
check "nothing is stored while the lock is held" $?

let_go_lock
wait_gone "Lock retry" 10
check "the wait ends when the lock is gone" $?
wait_for "Stored once the lock was given back." 10 && [ -s "$h/msghdr.bbs" ]
check "the message is stored and shown" $?
grep -qaF "Stored once the lock was given back." "$h/msgtxt.bbs"
check "its text is in msgtxt.bbs" $?

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15
rc=$(cat "$tmp/rc" 2>/dev/null)
[ "$rc" = 4 ]
check "exit code 4: an echomail message was written ($rc)" $?

exit $fail
