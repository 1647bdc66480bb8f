#!/bin/bash
# Control lines as the writer makes them, on messages saved into *.MSG areas
# shared with a real tosser (crashmail): exported by SCAN, tossed on a second
# system, an echomail message keeps MSGID, REPLY, PID, CHRS, tearline and
# origin. (crashmail's SCAN leaves *.MSG netmail areas alone, so the netmail
# message is only checked as stored: INTL, FMPT, TOPT and its own MSGID.)
set -u

fail() { echo "FAIL: $*" >&2; exit 1; }

if ! command -v crashmail >/dev/null || ! command -v crashwrite >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y crashmail >/dev/null 2>&1 ||
        { apt-get update >/dev/null 2>&1 && apt-get install -y crashmail >/dev/null 2>&1; } ||
        fail "crashmail could not be installed"
fi

BUILD=${VRN_BUILD_DIR:-}
[ -n "$BUILD" ] || fail "VRN_BUILD_DIR is not set"
TOOL="$BUILD/tests/vrn_msgtool"
[ -x "$TOOL" ] || cmake --build "$BUILD" --target vrn_msgtool >/dev/null || fail "no vrn_msgtool"

W=$(mktemp -d /tmp/vrn_crashctl.XXXXXX)
trap 'rm -rf "$W"' EXIT

# System A is 2:200/100 (and its point .3); system B is 2:200/200 (and .7).
make_system() {  # name aka extra-aka link
    local s="$W/$1"
    mkdir -p "$s/in" "$s/out" "$s/tmp" "$s/net" "$s/echo" "$s/bad"
    cat >"$s/crashmail.prefs" <<PREFS
SYSOP "Test Sysop"
LOGFILE "$s/crashmail.log"
LOGLEVEL 5
DUPEFILE "$s/dupes" 200
DUPEMODE IGNORE
DEFAULTZONE 2
INBOUND "$s/in"
OUTBOUND "$s/out"
TEMPDIR "$s/tmp"
CREATEPKTDIR "$s/tmp"
PACKETDIR "$s/out"
STATSFILE "$s/stats"
MSG_HIGHWATER
AKA $2
DOMAIN "FidoNet"
AKA $3
DOMAIN "FidoNet"
NODE $4 "" "" PACKNETMAIL
NETMAIL "NETMAIL" $2 MSG "$s/net"
AREA "BAD" $2 MSG "$s/bad"
AREA "TEST.ECHO" $2 MSG "$s/echo"
EXPORT $4
PREFS
}
make_system a 2:200/100.0 2:200/100.3 2:200/200.0
make_system b 2:200/200.0 2:200/200.7 2:200/100.0

expect_lines() {  # file line...
    local f=$1
    shift
    for l in "$@"; do
        grep -qxF -- "$l" "$f" || { cat "$f" >&2; fail "missing line '$l' in $(basename "$f")"; }
    done
}
newest() { "$TOOL" list "$@" | grep -vx 1 | tail -1; }

printf 'Our text line\nAnother line of ours\n' >"$W/ours.txt"
e=$("$TOOL" save "$W/a/echo" --type=echo --ctrl from="Vireon User" to="All" \
    subject="Echo from us" attr=LOC orig=2:200/100 reply="2:200/200 0badf00d" \
    charset="LATIN-1 2" tearline="Vireon/2" origin="Our test origin" text="$W/ours.txt") ||
    fail "save echomail"
n=$("$TOOL" save "$W/a/net" --type=net --ctrl from="Vireon User" to="Bob Point" \
    subject="Netmail from us" attr="LOC PVT" orig=2:200/100.3 dest=2:200/200.7 \
    text="$W/ours.txt") || fail "save netmail"
"$TOOL" dump "$W/a/echo" "$e" --type=echo >"$W/a_echo.dump" || fail "dump echomail"
"$TOOL" dump "$W/a/net" "$n" --type=net >"$W/a_net.dump" || fail "dump netmail"
msgid_e=$(grep '^^AMSGID: ' "$W/a_echo.dump") || fail "no MSGID in our echomail"
msgid_n=$(grep '^^AMSGID: ' "$W/a_net.dump") || fail "no MSGID in our netmail"
expect_lines "$W/a_net.dump" "^AINTL 2:200/200 2:200/100" "^ATOPT 7" "^AFMPT 3" \
    "---"
[ "$msgid_e" != "$msgid_n" ] || fail "two messages with one MSGID"

(cd "$W/a" && crashmail SETTINGS "$W/a/crashmail.prefs" SCAN >"$W/a/scan.out" 2>&1) ||
    fail "crashmail SCAN"
ls "$W/a/out/"*.pkt >/dev/null 2>&1 || { cat "$W/a/crashmail.log" >&2; fail "no outbound packet"; }
cp "$W/a/out/"*.pkt "$W/b/in/"
(cd "$W/b" && crashmail SETTINGS "$W/b/crashmail.prefs" TOSS NOSECURITY >"$W/b/toss.out" 2>&1) ||
    fail "crashmail TOSS on B"

e=$(newest "$W/b/echo" --type=echo)
[ -n "$e" ] || fail "echomail not tossed on B"
"$TOOL" dump "$W/b/echo" "$e" --type=echo >"$W/b_echo.dump" || fail "dump on B"
expect_lines "$W/b_echo.dump" "from=Vireon User" "subject=Echo from us" "$msgid_e" \
    "^AREPLY: 2:200/200 0badf00d" "^APID: VRN2 3.0.1" "^ACHRS: LATIN-1 2" \
    "Our text line" "Another line of ours" "--- Vireon/2" " * Origin: Our test origin (2:200/100)"

echo "crashmail control lines: all passed"
exit 0
