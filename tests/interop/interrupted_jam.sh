#!/bin/bash
# A JAM base after a run of interrupted writes (saves, changes, deletes and
# header changes each stopped by SIGKILL or a failing call at a random step)
# read by jamnntpd, an independent JAM implementation: it serves exactly the
# messages our driver lists, each with its own text, and nothing else.
set -u
BUILD=${VRN_BUILD_DIR:?VRN_BUILD_DIR not set}
TOOL=$BUILD/tests/vrn_jamtool
SOAK=$BUILD/tests/vrn_soak
[ -x "$TOOL" ] || TOOL=$(find "$BUILD" -name vrn_jamtool -type f -perm -u+x | head -1)
[ -x "$SOAK" ] || SOAK=$(find "$BUILD" -name vrn_soak -type f -perm -u+x | head -1)
[ -x "$TOOL" ] || { echo "vrn_jamtool not built"; exit 1; }
[ -x "$SOAK" ] || { echo "vrn_soak not built"; exit 1; }

W=$(mktemp -d /tmp/interrupted_jam.XXXXXX)
SERVER=
cleanup() {
    [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
    rm -rf "$W"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# shellcheck source=../support/test_tools.bash
. "$(dirname "$0")/../support/test_tools.bash"
need_cmd qemu-i386-static
ROOT=$(jamnntpd_root) || exit 1
NNTPD=(qemu-i386-static -L "$ROOT" "$ROOT/usr/sbin/jamnntpd")

VRN_SOAK_KEEP=$W/soak ASAN_OPTIONS=detect_leaks=0 "$SOAK" jam "${VRN_PEER_SOAK_SECONDS:-8}" \
    "${VRN_PEER_SOAK_SEED:-7}" || fail "the soak lost messages"
B=$W/soak/jam/base
[ -f "$B.jhr" ] || fail "no base left by the soak"
"$TOOL" "$B" 4 list | cut -d'|' -f1 | sort -n >"$W/ours" || fail "our list"
[ -s "$W/ours" ] || fail "our driver lists no message"

echo "TEST.ECHO A 2:5020/1 $B" >"$W/groups"
echo "127.0.0.1 A -" >"$W/allow"
echo 'tester secret A A "Test Poster"' >"$W/users"
printf 'defaultread LATIN-1\nread LATIN-1 iso-8859-1\ndefaultpost iso-8859-1\npost iso-8859-1 LATIN-1\n' >"$W/xlat"
for try in 1 2 3 4 5; do
    PORT=$((20000 + RANDOM % 20000))
    "${NNTPD[@]}" -p "$PORT" -g "$W/groups" -a "$W/allow" -u "$W/users" -x "$W/xlat" \
        -l "$W/nntpd.log" -noecholog >"$W/nntpd.out" 2>&1 &
    SERVER=$!
    for i in $(seq 600); do
        (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break 2
        kill -0 "$SERVER" 2>/dev/null || break
        sleep 0.1
    done
    kill "$SERVER" 2>/dev/null; wait "$SERVER" 2>/dev/null; SERVER=
done
[ -n "$SERVER" ] || { cat "$W/nntpd.out"; fail "jamnntpd did not start"; }

export PORT OURS="$W/ours"
python3 - <<'PY' || { cat "$W/nntpd.log"; fail "jamnntpd reads another base than ours"; }
import os, socket, sys
port = int(os.environ["PORT"])
ours = [int(l) for l in open(os.environ["OURS"]) if l.strip()]
f = socket.create_connection(("127.0.0.1", port), timeout=30).makefile("rwb")
def line():
    return f.readline().decode("latin-1").rstrip("\r\n")
def cmd(c):
    f.write((c + "\r\n").encode("latin-1")); f.flush()
    return line()
def block():
    out = []
    while True:
        l = line()
        if l == ".": return out
        out.append(l)
line()
r = cmd("GROUP TEST.ECHO")
if not r.startswith("211"): sys.exit("GROUP: " + r)
low, high = int(r.split()[2]), int(r.split()[3])
r = cmd("XOVER %d-%d" % (low, high))
if not r.startswith("224"): sys.exit("XOVER: " + r)
theirs = [int(x.split("\t")[0]) for x in block() if x.strip()]
if theirs != ours:
    sys.exit("jamnntpd lists %s, our driver %s" % (theirs, ours))
for n in theirs:
    r = cmd("BODY %d" % n)
    if not r.startswith("222"): sys.exit("BODY %d: %s" % (n, r))
    body = block()
    if not any("BODY-" in l for l in body):
        sys.exit("article %d has no text of its own: %s" % (n, body[:3]))
print("jamnntpd serves the %d messages our driver lists" % len(theirs))
PY
echo "PASS"
