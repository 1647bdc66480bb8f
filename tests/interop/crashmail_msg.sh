#!/bin/bash
# *.MSG areas shared with a real tosser (crashmail):
#  1. packets made by crashwrite and tossed by crashmail into netmail and echomail
#     *.MSG directories read back through our driver with every header field and
#     control line as the packet had them;
#  2. a message we save into the echomail area is exported by crashmail SCAN, and
#     tossed on a second system it carries our from, to, subject, text, tearline
#     and origin.
set -u

fail() { echo "FAIL: $*" >&2; exit 1; }

W=$(mktemp -d /tmp/vrn_crashmail.XXXXXX)
trap 'rm -rf "$W"' EXIT
# shellcheck source=../support/crashmail_systems.bash
. "$(dirname "$0")/../support/crashmail_systems.bash"

printf 'Hello world\nSecond line\n' >"$W/text.txt"
crashwrite DIR "$W/a/in" FROMNAME "Alice Sender" FROMADDR 2:200/200.5 TONAME "Bob Receiver" \
    TOADDR 2:200/100.3 SUBJECT "Netmail test" TEXT "$W/text.txt" >"$W/cw1.out" 2>&1 ||
    fail "crashwrite netmail"
crashwrite DIR "$W/a/in" FROMNAME "Carol Echo" FROMADDR 2:200/200 TONAME "All" \
    SUBJECT "Echo test" AREA TEST.ECHO ORIGIN "Test origin" TEXT "$W/text.txt" >"$W/cw2.out" 2>&1 ||
    fail "crashwrite echomail"
# The date crashwrite put into each packet, as our driver shows it: each
# message is compared with its own packet's date.
packet_date() {  # crashwrite output
    local d
    d=$(sed -n 's/^ Date: *//p' "$1" | head -1)
    [ -n "$d" ] || fail "no date from crashwrite in $1"
    date -d "$(echo "$d" | awk '{print $1" "$2" 20"$3" "$4}')" '+%Y-%m-%d %H:%M:%S' ||
        fail "date $d"
}
net_written=$(packet_date "$W/cw1.out") || exit 1
echo_written=$(packet_date "$W/cw2.out") || exit 1

(cd "$W/a" && crashmail SETTINGS "$W/a/crashmail.prefs" TOSS NOSECURITY >"$W/a/toss.out" 2>&1) ||
    fail "crashmail TOSS"

only_message() {  # dir options -> the one number listed
    local nums
    nums=$("$TOOL" list "$@") || fail "list $1"
    nums=$(echo "$nums" | grep -vx 1)  # 1.msg is the tosser's high-water mark
    [ "$(echo "$nums" | wc -w)" = 1 ] || fail "expected one message in $1, got: $nums"
    echo "$nums"
}

# Netmail: names, addresses with zone and point, subject, date, attributes,
# INTL/FMPT/TOPT/MSGID.
n=$(only_message "$W/a/net" --type=net)
"$TOOL" dump "$W/a/net" "$n" --type=net >"$W/net.dump" || fail "dump netmail"
expect_lines "$W/net.dump" "from=Alice Sender" "to=Bob Receiver" "subject=Netmail test" \
    "orig=2:200/200.5" "dest=2:200/100.3" "written=$net_written" \
    "^AINTL 2:200/100 2:200/200" "^AFMPT 5" "^ATOPT 3" "Hello world" "Second line"
grep -q '^^AMSGID: 2:200/200.5 [0-9a-f]\{8\}$' "$W/net.dump" || fail "netmail MSGID"
grep -q '^attr=.*Pvt' "$W/net.dump" || fail "netmail attributes"

# Echomail as tossed.
n=$(only_message "$W/a/echo" --type=echo)
"$TOOL" dump "$W/a/echo" "$n" --type=echo >"$W/echo.dump" || fail "dump echomail"
expect_lines "$W/echo.dump" "from=Carol Echo" "to=All" "subject=Echo test" "written=$echo_written" \
    "Hello world" "Second line" " * Origin: Test origin (2:200/200.0)" "^APATH: 200/100"
grep -q '^^AMSGID: 2:200/200.0 [0-9a-f]\{8\}$' "$W/echo.dump" || fail "echomail MSGID"
grep -q '^--- ' "$W/echo.dump" || fail "echomail tearline"

# Our message into the echomail area, exported by SCAN.
printf 'Our text line\nAnother line of ours\n--- Vireon/Linux\n * Origin: Our test origin (2:200/100)\n' \
    >"$W/ours.txt"
ours=$("$TOOL" save "$W/a/echo" --type=echo from="Vireon User" to="All" \
    subject="Reply from us" attr=LOC orig=2:200/100 text="$W/ours.txt") || fail "save"
[ "$ours" -gt "$n" ] || fail "our number $ours not above $n"
(cd "$W/a" && crashmail SETTINGS "$W/a/crashmail.prefs" SCAN >"$W/a/scan.out" 2>&1) ||
    fail "crashmail SCAN"
grep -q "1 message exported" "$W/a/crashmail.log" || { cat "$W/a/crashmail.log" >&2; fail "not exported"; }
"$TOOL" dump "$W/a/echo" "$ours" --type=echo >"$W/ours.dump" || fail "dump ours"
grep -q '^attr=.*Snt' "$W/ours.dump" || fail "export did not mark our message sent"

# Tossed again on system B.
ls "$W/a/out/"*.pkt >/dev/null 2>&1 || fail "no outbound packet"
cp "$W/a/out/"*.pkt "$W/b/in/"
(cd "$W/b" && crashmail SETTINGS "$W/b/crashmail.prefs" TOSS NOSECURITY >"$W/b/toss.out" 2>&1) ||
    fail "crashmail TOSS on B"
n=$(only_message "$W/b/echo" --type=echo)
"$TOOL" dump "$W/b/echo" "$n" --type=echo >"$W/b.dump" || fail "dump on B"
expect_lines "$W/b.dump" "from=Vireon User" "to=All" "subject=Reply from us" \
    "Our text line" "Another line of ours" "--- Vireon/Linux" \
    " * Origin: Our test origin (2:200/100)"

echo "crashmail interop: 1 passed, 0 failed"
exit 0
