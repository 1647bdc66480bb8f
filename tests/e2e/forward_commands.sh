#!/usr/bin/env bash
# Someone else's text never acts as the user's command: an echomail whose text
# holds the cross-post line "XC: *" and a carbon-copy line is forwarded into a
# local area through the reader's copy/move/forward menu; the forward is
# stored once, the lines as text, and no copy goes to the netmail area or to
# any echo area.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
jamtool=$(need_tool vrn_jamtool) || exit 1
make_areas "AREADEF LOCAL.MSGS \"Local notes\" 0 LOCAL FTS1 \"$tmp/cfg/local\" 2:200/100"
mkdir -p "$tmp/cfg/local"
printf 'Please pass this on.\n\nXC: *\nCC: Everybody Else\n' >"$tmp/toss/x.txt"
crash_write "$tmp/toss/x.txt" FROMNAME "Mallory Stranger" FROMADDR 2:200/300 TONAME "All" \
    SUBJECT "Pass it on" AREA TEST.ECHO ORIGIN "Mallory's origin"
crash_toss

count() { ls "$1" | grep -c '\.msg$'; }
jam_count() { "$jamtool" "$tmp/cfg/jam/jamecho" 4 list 2>/dev/null | wc -l; }
net_before=$(count "$tmp/cfg/net")
echo_before=$(count "$tmp/cfg/echo")
jam_before=$(jam_count)

start_program 80 25
wait_for "Crash echo" 20 || die "area list"
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : Echo one" 20 || die "reading TEST.ECHO"
for ((i = 0; i < 12; i++)); do
    screen | grep -qF " Subj : Pass it on" && break
    keys Right
    wait_for " Subj : Pass it on" 1 && break
done
wait_for " Subj : Pass it on" 5 || die "the stranger's message"
screen_lines | grep -qx "XC: \*"
check "the stranger's message holds the cross-post line" $?

keys m
wait_for "Forward Msg" 10 || die "the copy/move/forward menu"
keys f
wait_for "Forward To Area" 10 || die "the area to forward to"
keys End  # Local notes, the last area
keys Enter
accept_header || die "the header form"
wait_for "Save Message" 10 || die "the editing menu"
keys s
wait_for "Save these" 20 || die "the save menu"
keys Enter
wait_for "Read All - Msg" 20 || die "back in the reader after the save"
# Counted once the program has ended: a copy written after the reader came
# back is then in its base too.
keys C-q
wait_rc 15 || die "the program did not end"
[ "$(count "$tmp/cfg/local")" -ge 1 ]
check "the forward is stored in the local area" $?
[ "$(count "$tmp/cfg/local")" -eq 1 ] && [ "$(count "$tmp/cfg/net")" -eq "$net_before" ] &&
    [ "$(count "$tmp/cfg/echo")" -eq "$echo_before" ] && [ "$(jam_count)" -eq "$jam_before" ]
check "no copy in NETMAIL ($(count "$tmp/cfg/net")/$net_before), TEST.ECHO ($(count "$tmp/cfg/echo")/$echo_before) or JAM.ECHO ($(jam_count)/$jam_before)" $?
stored=$(cat "$tmp/cfg/local/"*.msg | tr '\r\0' '\n\n')
grep -qx ' XC: \*' <<<"$stored" && grep -qx ' CC: Everybody Else' <<<"$stored" &&
    ! grep -q '^\* Crossposted' <<<"$stored"
check "the stranger's lines are kept as text, marked by a leading blank" $?
exit $fail
