#!/bin/bash
# A *.MSG area after a run of interrupted writes (saves, changes, deletes and
# header changes each stopped by SIGKILL or a failing call at a random step)
# tossed into by crashmail: no empty message file is left for it to count or
# skip, every message we kept still reads with its own text, and the tossed
# messages come in beside them.
set -u

fail() { echo "FAIL: $*" >&2; exit 1; }

W=$(mktemp -d /tmp/interrupted_msg.XXXXXX)
trap 'rm -rf "$W"' EXIT
# shellcheck source=../support/crashmail_systems.bash
. "$(dirname "$0")/../support/crashmail_systems.bash"
SOAK=$BUILD/tests/vrn_soak
[ -x "$SOAK" ] || SOAK=$(find "$BUILD" -name vrn_soak -type f -perm -u+x | head -1)
[ -x "$SOAK" ] || fail "vrn_soak not built"

VRN_SOAK_KEEP=$W/soak ASAN_OPTIONS=detect_leaks=0 "$SOAK" msg "${VRN_PEER_SOAK_SECONDS:-8}" \
    "${VRN_PEER_SOAK_SEED:-7}" || fail "the soak lost messages"
cp -a "$W/soak/msg/msgs/." "$W/a/echo/" || fail "copy the soaked area"
empty=$(find "$W/a/echo" -name '*.msg' -size 0)
[ -z "$empty" ] || fail "empty message files: $empty"

listed() { "$TOOL" list "$W/a/echo" --type=echo | grep -vx 1 | sort -n; }
has_text() { "$TOOL" dump "$W/a/echo" "$1" --type=echo | grep -q 'BODY-'; }
listed >"$W/before" || fail "our list"
[ -s "$W/before" ] || fail "our driver lists no message"
while read -r n; do has_text "$n" || fail "message $n lost its text"; done <"$W/before"

printf 'Tossed after the soak\n' >"$W/text.txt"
for i in 1 2; do
    crashwrite DIR "$W/a/in" FROMNAME "Tosser $i" FROMADDR 2:200/200 TONAME "All" \
        SUBJECT "Tossed $i" AREA TEST.ECHO ORIGIN "Peer" TEXT "$W/text.txt" >/dev/null 2>&1 ||
        fail "crashwrite $i"
done
(cd "$W/a" && crashmail SETTINGS "$W/a/crashmail.prefs" TOSS NOSECURITY >"$W/a/toss.out" 2>&1) ||
    fail "crashmail TOSS"
listed >"$W/after" || fail "our list after the toss"
gone=$(comm -23 "$W/before" "$W/after")
[ -z "$gone" ] || fail "messages gone after the toss: $gone"
[ "$(comm -13 "$W/before" "$W/after" | wc -l)" = 2 ] ||
    fail "tossed: $(comm -13 "$W/before" "$W/after" | tr '\n' ' ')"
while read -r n; do has_text "$n" || fail "message $n overwritten"; done <"$W/before"
echo "PASS"
