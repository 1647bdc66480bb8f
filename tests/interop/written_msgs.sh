#!/usr/bin/env bash
# Messages written in the program (in a terminal, with an external editor
# script) as peers read them: a new message and a quote-reply saved in a *.MSG
# echo area are exported by crashmail SCAN and tossed on a second system with
# our header, text, MSGID and the REPLY that names the message answered; a
# quote-reply saved in a JAM base is served by jamnntpd with References
# pointing at the message answered.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
need_cmd qemu-i386-static
ROOT=$(jamnntpd_root) || exit 1
msgtool=$(need_tool vrn_msgtool) || exit 1
jamtool=$(need_tool vrn_jamtool) || exit 1
SERVER=
trap '[ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null; stop_program; rm -rf "$tmp"' EXIT

make_areas "EDITOR $tmp/editor.sh @file
EDITBUILTIN No"
# System A (the tosser of the test configuration) sends TEST.ECHO to 2:200/200.
sed -i '/^AREA "TEST.ECHO"/a EXPORT 2:200/200.0' "$tmp/toss/crashmail.prefs"
cat >"$tmp/editor.sh" <<'EOF'
#!/bin/sh
n=$(($(cat "$0.count" 2>/dev/null || echo 0) + 1))
echo "$n" >"$0.count"
awk -v n="$n" '/^--- / && !done { print "Written in Vireon, pass " n "."; print ""; done = 1 }
    { print } END { if (!done) print "Written in Vireon, pass " n "." }' "$1" >"$1.new" &&
    cat "$1.new" >"$1" && rm -f "$1.new"
EOF
chmod +x "$tmp/editor.sh"

enter_area() { # echo id, subject of the message it should open on
    keys Home
    keys -l "$1"
    keys Enter
    wait_for " Subj : $2" 20
}
write_with_editor() { # description
    accept_header || die "$1: no header form"
    wait_for "External Editor" 15 || die "$1: no editing menu"
    keys Enter
    wait_for "Save these" 20 || die "$1: no save menu"
    keys Enter
    wait_gone "Save these" 20 || die "$1: not saved"
}

start_program 80 25
wait_for "Crash echo" 20 || die "area list"
enter_area TEST.ECHO "Echo one" || die "TEST.ECHO"
keys e
write_with_editor "new message"
keys q
write_with_editor "quote-reply"
keys Escape
wait_for "Jam echo" 10 || die "back to the area list"
enter_area JAM.ECHO "Jam first" || die "JAM.ECHO"
keys q
write_with_editor "JAM quote-reply"
keys C-q
wait_rc 15 || die "the program did not end"
stop_program

# ---- crashmail: export from A, toss on B ------------------------------------------------
carol_id=
for n in $("$msgtool" list "$tmp/cfg/echo"); do
    d=$("$msgtool" dump "$tmp/cfg/echo" "$n")
    grep -qx "from=Carol Echo" <<<"$d" && carol_id=$(sed -n 's/^\^AMSGID: //p' <<<"$d")
done
[ -n "$carol_id" ] || die "Carol's MSGID"
(cd "$tmp/toss" && crashmail SETTINGS "$tmp/toss/crashmail.prefs" SCAN >"$tmp/toss/scan.out" 2>&1) ||
    die "crashmail SCAN"
grep -q "2 messages exported" "$tmp/toss/crashmail.log"
check "crashmail SCAN exports our two messages" $?

b=$tmp/b
mkdir -p "$b/in" "$b/out" "$b/tmp" "$b/net" "$b/echo" "$b/bad"
cat >"$b/crashmail.prefs" <<EOF
SYSOP "Other Sysop"
LOGFILE "$b/crashmail.log"
LOGLEVEL 5
DUPEFILE "$b/dupes" 200
DUPEMODE IGNORE
DEFAULTZONE 2
INBOUND "$b/in"
OUTBOUND "$b/out"
TEMPDIR "$b/tmp"
CREATEPKTDIR "$b/tmp"
PACKETDIR "$b/out"
STATSFILE "$b/stats"
AKA 2:200/200.0
DOMAIN "FidoNet"
NODE 2:200/100.0 "" "" PACKNETMAIL
NETMAIL "NETMAIL" 2:200/200.0 MSG "$b/net"
AREA "BAD" 2:200/200.0 MSG "$b/bad"
AREA "TEST.ECHO" 2:200/200.0 MSG "$b/echo"
EXPORT 2:200/100.0
EOF
cp "$tmp/toss/out/"*.pkt "$b/in/" 2>/dev/null || die "no outbound packet"
(cd "$b" && crashmail SETTINGS "$b/crashmail.prefs" TOSS NOSECURITY >"$b/toss.out" 2>&1) ||
    die "crashmail TOSS on B"
new= reply=
for n in $("$msgtool" list "$b/echo"); do
    d=$("$msgtool" dump "$b/echo" "$n" --type=echo)
    grep -qx "Written in Vireon, pass 1." <<<"$d" && new=$d
    grep -qx "Written in Vireon, pass 2." <<<"$d" && reply=$d
done
grep -qx "from=Joe Sysop" <<<"$new" && grep -qx "to=All" <<<"$new" &&
    grep -qx "Hello All." <<<"$new"
rc=$?
check "B has our new message with its header and text" $rc
[ "$rc" = 0 ] || echo "$new"
new_id=$(sed -n 's/^\^AMSGID: //p' <<<"$new")
grep -qE '^2:200/100 [0-9a-f]{8}$' <<<"$new_id" && ! grep -q '^\^AREPLY:' <<<"$new"
check "our new message keeps its MSGID ($new_id)" $?
grep -qx -- "--- Vireon/2 [0-9.]*" <<<"$new" &&
    grep -qx " \\* Origin: Test point of Joe (2:200/100)" <<<"$new" && grep -q '^\^APATH: ' <<<"$new"
check "tearline and origin as written, a PATH line added by the tosser" $?
grep -qx "from=Joe Sysop" <<<"$reply" && grep -qx "to=Carol Echo" <<<"$reply" &&
    grep -qx "subject=Echo one" <<<"$reply" && grep -qx " CE> First echo message." <<<"$reply"
check "B has our quote-reply with its header and quoted text" $?
reply_id=$(sed -n 's/^\^AMSGID: //p' <<<"$reply")
grep -qxF "^AREPLY: $carol_id" <<<"$reply" && [ -n "$reply_id" ] && [ "$reply_id" != "$new_id" ]
check "our reply's REPLY names Carol's message ($carol_id), its own MSGID is new ($reply_id)" $?

# ---- jamnntpd serves the JAM reply ------------------------------------------------------
jam_list=$("$jamtool" "$tmp/cfg/jam/jamecho" 4 list)
ours=$(grep '|Joe Sysop|Frank Jam|Jam first$' <<<"$jam_list" | cut -d'|' -f1)
first=$(grep '|Frank Jam|All|Jam first$' <<<"$jam_list" | cut -d'|' -f1)
[ -n "$ours" ] && [ -n "$first" ]
check "our JAM reply is stored" $?
w=$tmp/nntp
mkdir -p "$w"
echo "JAM.ECHO A 2:200/100 $tmp/cfg/jam/jamecho" >"$w/groups"
echo "127.0.0.1 A -" >"$w/allow"
: >"$w/users"
NNTPD=(qemu-i386-static -L "$ROOT" "$ROOT/usr/sbin/jamnntpd")
for try in 1 2 3 4 5; do
    PORT=$((20000 + RANDOM % 20000))
    "${NNTPD[@]}" -p "$PORT" -g "$w/groups" -a "$w/allow" -u "$w/users" -l "$w/nntpd.log" \
        -noecholog >"$w/nntpd.out" 2>&1 &
    SERVER=$!
    for i in $(seq 600); do
        (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break 2
        kill -0 "$SERVER" 2>/dev/null || break
        sleep 0.1
    done
    kill "$SERVER" 2>/dev/null
    wait "$SERVER" 2>/dev/null
    SERVER=
done
[ -n "$SERVER" ] || die "jamnntpd did not start: $(cat "$w/nntpd.out")"
export PORT OURS=$ours FIRST=$first
python3 - <<'PY'
import os, socket, sys
port, ours, first = int(os.environ["PORT"]), int(os.environ["OURS"]), int(os.environ["FIRST"])
f = socket.create_connection(("127.0.0.1", port), timeout=30).makefile("rwb")
def line():
    return f.readline().decode("latin-1").rstrip("\r\n")
def cmd(c):
    f.write((c + "\r\n").encode("latin-1")); f.flush()
    return line()
line()
cmd("GROUP JAM.ECHO")
r = cmd("ARTICLE %d" % ours)
if not r.startswith("220"):
    print("ARTICLE %d: %s" % (ours, r)); sys.exit(1)
lines = []
while True:
    l = line()
    if l == ".": break
    lines.append(l)
cmd("QUIT")
sep = lines.index("")
head = {k.lower(): v for k, _, v in (h.partition(": ") for h in lines[:sep])}
body = lines[sep + 1:]
ok = head.get("references") == "<%d$JAM.ECHO@JamNNTPd>" % first
ok = ok and head.get("subject") == "Jam first" and head.get("from", "").startswith('"Joe Sysop')
ok = ok and "Written in Vireon, pass 3." in body and any(l.endswith(" FJ> The first message of the JAM area.") for l in body)
if not ok:
    print(head, body)
sys.exit(0 if ok else 1)
PY
check "jamnntpd serves our JAM reply with References to the message answered" $?
[ "$fail" = 0 ] && echo "written messages interop: 1 passed, 0 failed"
exit $fail
