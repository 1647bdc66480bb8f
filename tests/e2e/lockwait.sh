#!/usr/bin/env bash
# The lock-retry prompt in a terminal: while another program holds a classic
# fcntl lock on the base, leaving the area shows the window naming the locked
# base over the reader's screen and counts the retries in the status line; a
# key typed during the wait is acted on after it, and the status line no longer
# speaks of retries once the lock is gone.
set -u
bin=${VRN2_BIN:?VRN2_BIN not set}
tmp=$(mktemp -d)
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
trap '[ -n "$lock_holder" ] && kill "$lock_holder" 2>/dev/null; stop_program; rm -rf "$tmp"' EXIT
unset VRN2 VIREON VRN VRNCMD
export LC_ALL=C.UTF-8

jamtool=$(need_tool vrn_jamtool) || exit 1
c="$tmp/cfg"
mkdir -p "$c/jam" "$tmp/run" "$tmp/home"
cat >"$c/vrn2.cfg" <<CFG
USERNAME Joe Sysop
ADDRESS 2:200/100
AREASCAN *
AREADEF JAM.ECHO "Jam echo" 0 ECHO JAM "$c/jam/jamecho" 2:200/100
CFG
for n in first second third; do
    printf 'The %s message.\n' "$n" >"$tmp/$n.txt"
    "$jamtool" "$c/jam/jamecho" 4 new "Frank Jam" "All" "Jam $n" "$tmp/$n.txt" >/dev/null ||
        die "vrn_jamtool"
done

# Another program's lock: byte 0 of the header file, held until told to let go.
hold_lock "$c/jam/jamecho.jhr" 0 || die "the lock could not be taken"

start_program 80 24 -EJAM.ECHO
wait_for " Subj : Jam first" 20
check "the first message is read" $?
# Leaving the area stores its last-read record, which needs the lock.
keys Escape
wait_for " Wait: $c/jam/jamecho is locked " 10
check "the wait window names the locked base" $?
wait_re 'Lock retry \([0-9]+\)\. Press ESC to exit Vireon\.' 5
check "the status line counts the retries" $?
keys Enter
wait_re 'Lock retry \(([2-9]|[1-9][0-9]+)\)' 5 && screen | grep -qF " is locked "
rc=$?; check "a typed key does not end the wait" $rc
let_go_lock
wait_gone " is locked " 10
check "the window closes when the lock is gone" $?
# The Enter typed during the wait opens the area again from the area list.
wait_re ' Subj : Jam (first|second)' 10
check "the key typed during the wait is acted on after it" $?
wait_gone "retry" 5
rc=$?; check "the status line shows no retry after the wait: '$(screen_lines | tail -1)'" $rc
keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15
rc=$(cat "$tmp/rc" 2>/dev/null)
[ "$rc" = 0 ]
check "exit code 0 ($rc)" $?

exit $fail
