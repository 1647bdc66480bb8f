#!/usr/bin/env bash
# Ending from outside: SIGTERM and SIGHUP sent while a message is read end the
# program through its normal exit steps (the terminal back on the normal
# screen with the keyboard protocols off and the cursor shown, the last-read
# message stored in the base, exit code 0).
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

jamtool=$(need_tool vrn_jamtool) || exit 1
c="$tmp/cfg"
mkdir -p "$c/jam" "$tmp/run" "$tmp/home"
cat >"$c/vrn2.cfg" <<CFG
USERNAME Joe Sysop
ADDRESS 2:200/100
AREASCAN *
AREADEF JAM.ECHO "Jam echo" 0 ECHO JAM "$c/jam/jamecho" 2:200/100
CFG
make_base() {
    rm -f "$c/jam/jamecho".*
    local n
    for n in first second third; do
        printf 'The %s message.\n' "$n" >"$tmp/$n.txt"
        "$jamtool" "$c/jam/jamecho" 4 new "Frank Jam" "All" "Jam $n" "$tmp/$n.txt" >/dev/null ||
            die "vrn_jamtool"
    done
}
# The last-read number in Joe Sysop's last-read record (found by the CRC of
# his name in lower case, as JAM keeps it), empty when he has none.
lastread() {
    python3 - "$c/jam/jamecho.jlr" <<'PY'
import struct, sys, zlib
want = zlib.crc32(b'joe sysop') ^ 0xFFFFFFFF
data = open(sys.argv[1], 'rb').read()
for at in range(0, len(data) - 15, 16):
    crc, _, last, _ = struct.unpack_from('<4I', data, at)
    if crc == want:
        print(last)
PY
}
program_pid() {
    local sh
    sh=$(tmux -L "$sock" display -p -t t '#{pane_pid}')
    ps -o pid=,comm= --ppid "$sh" | awk '$2 == "vrn2" { print $1 }'
}
# Offset of the last occurrence of a byte string in what the program wrote.
last_at() {
    python3 - "$tmp/tty.log" "$1" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
print(data.rfind(sys.argv[2].encode().decode('unicode_escape').encode('latin-1')))
PY
}

for sig in TERM HUP; do
    make_base
    start_program 80 24 -EJAM.ECHO
    wait_for " Subj : Jam first" 20
    check "SIG$sig: the first message is read" $?
    keys Right
    wait_for " Subj : Jam second" 10
    check "SIG$sig: stepped to the second message" $?
    pid=$(program_pid)
    [ -n "$pid" ]
    check "SIG$sig: the program runs" $?
    kill -"$sig" "$pid"
    wait_rc 15
    rc=$(cat "$tmp/rc" 2>/dev/null)
    [ "$rc" = 0 ]
    check "SIG$sig: the program ended with exit code 0 ($rc)" $?
    [ "$(tmux -L "$sock" display -p -t t '#{alternate_on}')" = 0 ]
    check "SIG$sig: the pane is back on the normal screen" $?
    [ "$(tmux -L "$sock" display -p -t t '#{cursor_flag}')" = 1 ]
    check "SIG$sig: the cursor is shown" $?
    on=$(last_at '\x1b[>1u')
    off=$(last_at '\x1b[<u')
    [ "$on" -ge 0 ] && [ "$off" -gt "$on" ]
    check "SIG$sig: the CSI u protocol was switched off ($on, $off)" $?
    on=$(last_at '\x1b[>4;2m')
    off=$(last_at '\x1b[>4m')
    [ "$on" -ge 0 ] && [ "$off" -gt "$on" ]
    check "SIG$sig: modifyOtherKeys was switched off ($on, $off)" $?
    lr=$(lastread)
    [ "$lr" = 2 ]
    check "SIG$sig: the last-read message is stored in the base ($lr)" $?
done

exit $fail
