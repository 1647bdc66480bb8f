#!/usr/bin/env bash
# The SOUP switches: vrn2 -IMPORTSOUP -EXPORTSOUP imports the packet of the
# SOUP import directory and writes the queued replies at start-up, before any
# key, and then shows its screen as usual.
set -u
# shellcheck source=e2e_kit.bash
. "$(dirname "$0")/e2e_kit.bash"
kit_begin
need_cmd python3
msgtool=$(need_tool vrn_msgtool) || exit 1
mkdir -p "$tmp/cfg" "$tmp/run" "$tmp/home" "$tmp/sin" "$tmp/sout" \
    "$tmp/areas/mail" "$tmp/areas/news" "$tmp/areas/bad"

# A binary news file and a mailbox, as a SOUP packer leaves them.
printf '0000001\tcomp.lang.c\tBn\n0000002\tmail\tmn\n' >"$tmp/sin/AREAS"
python3 - "$tmp/sin" <<'PY'
import os, sys
d = sys.argv[1]
news = (b"From: Ann <ann@example.org>\nNewsgroups: comp.lang.c\nSubject: About C\n"
        b"Message-ID: <c1@example.org>\n\nPointers are fine.\n")
open(os.path.join(d, '0000001.MSG'), 'wb').write(len(news).to_bytes(4, 'big') + news)
open(os.path.join(d, '0000002.MSG'), 'wb').write(
    b"From bob@example.org Sat Jan  1 00:00:00 2000\nFrom: Bob <bob@example.org>\n"
    b"To: Joe Sysop <joe@example.org>\nSubject: Mail for Joe\n\nHello Joe.\n")
PY
# A reply queued in the mail area.
printf 'Thanks, Bob.\n' >"$tmp/reply.txt"
n=$("$msgtool" save "$tmp/areas/mail" --type=net from="Joe Sysop" to="Bob" \
    subject="Re: Mail for Joe" attr=Loc text="$tmp/reply.txt") || die "vrn_msgtool save"
printf 'INETMAIL %s\n' "$n" >"$tmp/cfg/viresoup.lst"
cat >"$tmp/cfg/vrn2.cfg" <<EOF
USERNAME Joe Sysop
ADDRESS 2:200/100
ORIGIN Test point of Joe
AREADEF INETMAIL "Internet mail" 0 EMAIL FTS1 "$tmp/areas/mail" 2:200/100
AREADEF COMP.LANG.C "The C language" 0 NEWS FTS1 "$tmp/areas/news" 2:200/100
AREADEF SOUPBAD "Other groups" 0 LOCAL FTS1 "$tmp/areas/bad" 2:200/100
SOUPINDIR $tmp/sin
SOUPOUTDIR $tmp/sout
SOUPMAILAREA INETMAIL
SOUPUNKNOWNAREA SOUPBAD
EOF
start_program 80 25 -NOSCAN -IMPORTSOUP -EXPORTSOUP
imported() { [ ! -e "$tmp/sin/AREAS" ] && [ -s "$tmp/sout/REPLIES" ]; }
wait_until 20 imported
check "the switches import the packet and write the replies without a key" $?
wait_for "INETMAIL" 10
check "the area screen follows" $?
stop_program

subjects() {  # area directory, type
    local m
    for m in $("$msgtool" list "$1" --type="$2"); do
        "$msgtool" dump "$1" "$m" --type="$2" | sed -n 's/^subject=//p'
    done
}
[ "$(subjects "$tmp/areas/news" echo)" = "About C" ]
check "the news article is in its newsgroup's area" $?
subjects "$tmp/areas/mail" net | grep -qx "Mail for Joe"
check "the mail is in the Internet mail area" $?
[ "$(cat "$tmp/sout/REPLIES")" = "$(printf 'VIREMAIL\tmail\tbn')" ]
check "REPLIES names the mail reply file" $?
python3 - "$tmp/sout/VIREMAIL.MSG" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
n = int.from_bytes(d[:4], 'big')
assert n == len(d) - 4, (n, len(d))
assert b"\nThanks, Bob.\n" in d[4:], d
PY
check "VIREMAIL.MSG holds our reply with its length" $?
exit "$fail"
