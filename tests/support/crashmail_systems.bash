# Sourced by the crashmail interoperability tests: two systems sharing *.MSG
# areas with crashmail, and our *.MSG tool. The caller sets W (a scratch
# directory it removes) and defines fail.

# shellcheck source=test_tools.bash
. "$(dirname "${BASH_SOURCE[0]}")/test_tools.bash"
need_cmd crashmail crashwrite

BUILD=${VRN_BUILD_DIR:-}
[ -n "$BUILD" ] || fail "VRN_BUILD_DIR is not set"
TOOL="$BUILD/tests/vrn_msgtool"
[ -x "$TOOL" ] || cmake --build "$BUILD" --target vrn_msgtool >/dev/null || fail "no vrn_msgtool"

# Fails unless every line stands whole in the file.
expect_lines() {  # file line...
    local f=$1
    shift
    for l in "$@"; do
        grep -qxF -- "$l" "$f" || { cat "$f" >&2; fail "missing line '$l' in $(basename "$f")"; }
    done
}

# A system: its netmail, bad and TEST.ECHO *.MSG areas, its main and one
# further address, and the one node it exchanges echomail with.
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

# System A is 2:200/100 (and its point .3); system B is 2:200/200 (and .7).
make_system a 2:200/100.0 2:200/100.3 2:200/200.0
make_system b 2:200/200.0 2:200/200.7 2:200/100.0
