#!/usr/bin/env bash
# What the kind of an area and the settings around it make of the messages
# written there, in a terminal 100 columns wide, each checked as stored: an
# e-mail area writes neither tearline nor origin, a local area whose group
# asks for both gets both, an echo area named in the news-subscription file is
# a news area, a file imported into a local message does not set its header,
# a netmail to an address-book record with only an Internet address adds no
# record for the gate, a message written to a file keeps its header's date,
# and a Squish netmail saved "direct" is stored crash and hold and read back
# as direct. A base that is missing shows "n/a" also after a restart without
# a scan.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
need_cmd python3

msgtool=$(need_tool vrn_msgtool) || exit 1
a=$tmp/areas
mkdir -p "$tmp/cfg" "$tmp/run" "$tmp/home" "$a/net" "$a/mail" "$a/lat" "$a/local" "$a/news" "$a/sq"
printf 'The first message here.\n' >"$tmp/first.txt"
seed() {  # directory, type, subject
    "$msgtool" save "$1" --type="$2" --ctrl from="Ann Sender" to="Joe Sysop" subject="$3" \
        orig=2:200/7 dest=2:200/100 text="$tmp/first.txt" >/dev/null || die "seed $1"
}
seed "$a/net" net "Net first"
seed "$a/mail" net "Mail first"
seed "$a/lat" local "Lat first"
seed "$a/local" local "Local first"
seed "$a/news" echo "News first"
# The address book: Eve Net has only an Internet address (records of 2048
# bytes behind a header of 4096: the name at 20, the address at 148, the
# Internet address at 156).
python3 - "$tmp/home/vireuser.lst" <<'EOF'
import sys
rec = bytearray(2048)
rec[20:27] = b"Eve Net"
rec[156:171] = b"eve@example.org"
open(sys.argv[1], "wb").write(bytes(4096) + bytes(rec))
EOF
# A file whose control line names another system.
printf '\001MSGID: 9:9/9 12345678\nImported line IMPORTED.\n' >"$tmp/import.txt"
printf 'comp.os: 1-10\nno.such.group! 1\n' >"$tmp/cfg/newsrc"
# The external editor types one numbered line above the tearline.
cat >"$tmp/editor.sh" <<'EOF'
#!/bin/sh
n=$(($(cat "$0.count" 2>/dev/null || echo 0) + 1))
echo "$n" >"$0.count"
awk -v n="$n" '/^--- / && !done { print "Typed by the editor, pass " n "."; print ""; done = 1 }
    { print } END { if (!done) print "Typed by the editor, pass " n "." }' "$1" >"$1.new" &&
    cat "$1.new" >"$1" && rm -f "$1.new"
EOF
chmod +x "$tmp/editor.sh"
cat >"$tmp/cfg/vrn2.cfg" <<EOF
USERNAME Joe Sysop
ADDRESS 2:200/100
ORIGIN Test point of Joe
HOMEPATH $tmp/home
EDITOR $tmp/editor.sh @FILE
EDITBUILTIN No
AREASCAN *
AREALISTSTATE Yes
GATEWAYINET UUCP Gate,2:200/99
SOUPSUBSCRIPTIONS $tmp/cfg/newsrc
SQUISHCRASHHOLD Yes
WRITETOFILE $tmp/out.txt
AREADEF NETMAIL "Netmail" 0 NET FTS1 "$a/net" 2:200/100
AREADEF INETMAIL "Internet mail" 0 EMAIL FTS1 "$a/mail" 2:200/100
AREADEF LAT "Latin local" 0 LOCAL FTS1 "$a/lat" 2:200/100
AREADEF LOCAL.CHAT "Local chat" 0 LOCAL FTS1 "$a/local" 2:200/100
AREADEF COMP.OS "Subscribed group" 0 ECHO FTS1 "$a/news" 2:200/100
AREADEF SQNET "Squish netmail" 0 NET SQUISH "$a/sq/net" 2:200/100
AREADEF GONE "Gone echo" 0 ECHO JAM "$tmp/nowhere/gone" 2:200/100
GROUP LAT
CONTROLINFO YES
GROUPEND
EOF

newest() { "$msgtool" list "$1" | sort -n | tail -1; }
dump() { "$msgtool" dump "$1" "$(newest "$1")" --type="$2"; }
enter_area() {  # echo id, subject of the message it opens on
    keys Home
    keys -l "$1"
    keys Enter
    wait_for " Subj : $2" 20
}
leave_area() { keys Escape && wait_for "Gone echo" 10; }
# The header form as it stands, the external editor, and yes in the save menu.
write_new() {  # description
    keys e
    accept_header || { check "$1: the header form" 1; return 1; }
    wait_for "External Editor" 15 && keys e
    wait_for "Save these" 20 || { check "$1: the save menu" 1; return 1; }
    keys Enter
    wait_gone "Save these" 20
}

start_program 100 30
wait_re 'Gone echo +n/a' 30
check "a missing base shows n/a after the start-up scan" $?

# ---- control lines by the kind of area and by group ---------------------------------
enter_area INETMAIL "Mail first"
keys e
# The e-mail form: name, Internet address, subject.
wait_for "F10: Addressbook" 15 && keys -l "Bob" && keys Enter && wait_cursor "44 3" 10 &&
    keys -l "bob@example.org" && keys Enter && wait_cursor "* 4" 10 && keys -l "For Bob" &&
    keys Enter && wait_for "External Editor" 15 && keys e && wait_for "Save these" 20 &&
    keys Enter && wait_gone "Save these" 20
check "e-mail: written" $?
d=$(dump "$a/mail" net)
grep -qx "Typed by the editor, pass 1." <<<"$d" && ! grep -q -- '^--- ' <<<"$d" &&
    ! grep -q '^ \* Origin:' <<<"$d"
check "an e-mail message gets neither tearline nor origin" $?
leave_area

enter_area LAT "Lat first" && write_new "group"
d=$(dump "$a/lat" local)
grep -qx "Typed by the editor, pass 2." <<<"$d" && grep -q -- '^--- ' <<<"$d" &&
    grep -qx ' \* Origin: Test point of Joe (2:200/100)' <<<"$d"
check "a local area whose group says CONTROLINFO YES gets tearline and origin" $?
leave_area

# ---- an echo area in the subscription file is a news area ---------------------------
enter_area COMP.OS "News first" && write_new "news"
d=$(dump "$a/news" echo)
grep -qx "Typed by the editor, pass 3." <<<"$d" && grep -q '^\^ANewsgroups: comp.os$' <<<"$d" &&
    ! grep -q '^ \* Origin:' <<<"$d"
check "a subscribed echo area writes as a news area" $?
leave_area

# ---- a file imported into a local message ------------------------------------------
enter_area LOCAL.CHAT "Local first"
keys e
accept_header && wait_for "Internal Editor" 15 && keys i
wait_re 'Edit [0-9]+,[0-9]+\.' 15
check "import: the internal editor" $?
keys F3
wait_for "Import" 10 && keys Enter
wait_for "Import which file?" 10 && keys C-y && keys -l "$tmp/import.txt" && keys Enter
wait_for "IMPORTED." 10
check "import: the file's text is in the editor" $?
keys M-s
wait_for "Yes, it's great stuff" 10 && keys Enter
wait_for " Subj : Local first" 20
d=$(dump "$a/local" local)
grep -q "IMPORTED." <<<"$d" && grep -qx "orig=2:200/100" <<<"$d" && ! grep -q '^\^AMSGID: 9:9/9' <<<"$d"
check "import: the file's control line does not set the origin ($(grep '^orig=' <<<"$d"))" $?
leave_area

# ---- netmail to an Internet-only address-book record -------------------------------
enter_area NETMAIL "Net first"
keys e
wait_for "F10: Addressbook" 15 && keys -l "Eve Net" && keys Enter
wait_cursor "* 4" 10 && keys Enter
wait_for "External Editor" 15 && keys e
wait_for "Save these" 20 && keys Enter
wait_gone "Save these" 20
d=$(dump "$a/net" net)
grep -qx "to=UUCP Gate" <<<"$d" && grep -qx "dest=2:200/99" <<<"$d"
check "gate: the netmail goes to the gate" $?
book=$(tr -c '[:print:]' '\n' <"$tmp/home/vireuser.lst" | grep -v '^$' | tr '\n' '|')
# (Bob, the addressee of the e-mail above, was added by then.)
[[ $book == *"Eve Net"* && $book != *"UUCP Gate"* ]]
check "gate: no address-book record for the gate ($book)" $?

# ---- written to a file, the header keeps its date -----------------------------------
wait_for " Subj : Net first" 10
date_shown=$(line_with " From : " | grep -oE '[0-9]{2} [A-Z][a-z]{2} [0-9]{2} +[0-9:]{8}$')
keys w
wait_for "Disk File" 10 && keys d
wait_for "$tmp/out.txt" 10 && keys Enter
wait_until 10 test -s "$tmp/out.txt"
from=$(grep -m1 " From : " "$tmp/out.txt")
[ -n "$date_shown" ] && [[ $from == *"$date_shown" ]] && [ ${#from} -le 79 ]
check "write to file: the From line ends with the date within 79 columns ($from)" $?
leave_area

# ---- a Squish netmail saved direct -------------------------------------------------
keys Home
keys -l SQNET
keys Enter
wait_for "Msg 0 of 0" 20 && keys e
wait_for "F10: Addressbook" 15 && keys M-d &&
    wait_until 10 eval 'screen_lines | sed -n 2p | grep -q Dir' && keys -l "Sam Squish" &&
    keys Enter && wait_cursor "44 3" 10 && keys -l "2:200/5" && keys Enter &&
    wait_cursor "* 4" 10 && keys -l "Direct one" && keys Enter &&
    wait_for "External Editor" 15 && keys e && wait_for "Save these" 20 && keys Enter &&
    wait_gone "Save these" 20
check "squish: a netmail written with Alt-D" $?
python3 - "$a/sq/net.sqd" <<'EOF'
import struct, sys
d = open(sys.argv[1], "rb").read()
first = struct.unpack_from("<I", d, 104)[0]
attr = struct.unpack_from("<I", d, first + 28)[0]
sys.exit(0 if attr & 0x202 == 0x202 else 1)
EOF
check "squish: the direct netmail is stored crash and hold" $?
wait_until 10 eval 'screen_lines | sed -n 2p | grep -q Dir' && ! screen_lines | sed -n 2p | grep -q Cra
check "squish: read back as direct ($(screen_lines | sed -n 2p))" $?

keys M-x
wait_for "Quit Vireon?" 10 && keys y
wait_rc 20
check "the program ends" $?

# ---- a restart without a scan ------------------------------------------------------
start_program 100 30 -NOSCAN
wait_for "Gone echo" 20
wait_re 'Gone echo +n/a' 5
check "a missing base still shows n/a after a restart without a scan ($(line_with 'Gone echo'))" $?
exit $fail
