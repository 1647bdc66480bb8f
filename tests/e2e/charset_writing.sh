#!/usr/bin/env bash
# Writing in areas whose character set is not the screen's, on a UTF-8
# terminal: a quote-reply takes the sender's name and the subject as they read
# (in the screen's code page), the external editor gets its file in the
# locale's set (UTF-8) and what it typed is stored, with names and subject, in
# the area's set under the CHRS line of that set; a message written out to a
# file or the printer command is UTF-8. LATIN-1 and UTF-8 areas on code page
# 437, CP866 and UTF-8 areas with Cyrillic names on code page 866, where the
# typed capital En is the code page's byte 0x8D.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin VIREON_CODEPAGE
mkdir -p "$tmp/run" "$tmp/home"

# The editor keeps what it was given, then types a line of its own in UTF-8
# (below the origin line).
cat >"$tmp/editor.sh" <<EOF2
#!/bin/sh
cp "\$1" "$tmp/given.txt"
cat "$tmp/typed.txt" >>"\$1"
EOF2
chmod +x "$tmp/editor.sh"

# One case a line: screen code page | area's set | tables in and out | Python's
# codec | CHRS value | sender | subject | text | the line the editor types.
cases=(
    "437|LATIN-1|latin1_in.chs|latin1_out.chs|latin-1|LATIN-1 2|Jörg Müller|Grüße aus Köln|Schöne Grüße.|Größer Text."
    "437|UTF-8|utf8_in.chs|utf8_out.chs|utf-8|UTF-8 4|Jörg Müller|Grüße aus Köln|Schöne Grüße.|Größer Text."
    "866|CP866|cp866_in.chs|cp866_out.chs|cp866|CP866 2|Иван Петров|Привет из Москвы|Добрый день.|Новый текст, Нина."
    "866|UTF-8|utf8_in.chs|utf8_out.chs|utf-8|UTF-8 4|Сергей Иванов|Вопрос о точке|Как дела?|Ответ Нине пишу."
)

# Starts the program in an area of the case holding one message as a tosser
# leaves it (names, subject and text in the area's set), and writes a
# quote-reply to it through the external editor.
reply_case() {  # case line
    local cp set tin tout codec chrs name subj text typed
    IFS='|' read -r cp set tin tout codec chrs name subj text typed <<<"$1"
    local what="$set area on code page $cp" dir=$tmp/msg-$cp-$set
    mkdir -p "$dir"
    python3 - "$dir" "$codec" "$chrs" "$name" "$subj" "$text" <<'PY'
import struct, sys
d, codec, chrs, name, subj, text = sys.argv[1:]
head = b"".join(s.ljust(size, b"\0")[:size] for s, size in
                ((name.encode(codec), 36), (b"All", 36), (subj.encode(codec), 72),
                 (b"01 Jan 26  12:00:00", 20)))
head += struct.pack("<13H", 0, 100, 200, 0, 200, 200, 2, 2, 0, 0, 0, 0x0100, 0)
body = b"\x01CHRS: " + chrs.encode() + b"\r" + text.encode(codec) + b"\r"
open("%s/1.msg" % d, "wb").write(head + body + b"\0")
PY
    printf '%s\n' "$typed" >"$tmp/typed.txt"
    rm -f "$tmp/given.txt"
    cat >"$tmp/vrn2.cfg" <<CFG
USERNAME Joe Sysop
ADDRESS 2:200/100
ORIGIN Test point
EDITOR $tmp/editor.sh @FILE
EDITBUILTIN No
WRITETOFILE $tmp/out.txt
PRINTERDEVICE |cat > $tmp/printed.txt
XLATSOURCEDIR $src/xlat/cp$cp/
XLATLOCAL IBMPC
XLATTABLE $set IBMPC $tin
XLATTABLE IBMPC $set $tout
XLATEXPORT $set
AREADEF AREA "Test area" 0 LOCAL FTS1 "$dir" 2:200/100
CFG
    cfg_file="$tmp/vrn2.cfg"
    if [ "$cp" = 437 ]; then unset VIREON_CODEPAGE; else export VIREON_CODEPAGE=$cp; fi

    start_program 80 24 -EAREA
    wait_for " Subj : $subj" 20
    check "$what: the reader shows the subject" $?
    keys q
    wait_for "F10: Addressbook" 15
    line_with " To   : " | grep -qF "$name"
    check "$what: the header form names $name" $?
    line_with " Subj : " | grep -qF "$subj"
    check "$what: the header form has the subject as read" $?
    accept_header && wait_for "External Editor" 15 && keys Enter
    wait_for "Save these" 20
    check "$what: the save menu after the editor" $?
    grep -qF "$text" "$tmp/given.txt" 2>/dev/null
    check "$what: the quoted text reaches the editor in UTF-8" $?
    keys Enter
    wait_gone "Save these" 20
    wait_for "Delete Original?" 10 && keys n
    wait_until 10 test -e "$dir/2.msg"
    python3 - "$dir/2.msg" "$codec" "$chrs" "$name" "$subj" "$typed" <<'PY'
import sys
path, codec, chrs, name, subj, typed = sys.argv[1:]
b = open(path, "rb").read()
field = lambda at, size: b[at:at + size].split(b"\0")[0]
bad = []
if field(36, 36) != name.encode(codec): bad.append("addressee %r" % field(36, 36))
if field(72, 72) != subj.encode(codec): bad.append("subject %r" % field(72, 72))
body = b[190:].split(b"\0")[0]
lines = body.split(b"\r")
if typed.encode(codec) not in lines: bad.append("typed line not in %r" % body)
got = [l for l in lines if l.startswith(b"\x01CHRS") or l.startswith(b"\x01CHARSET")]
if got != [b"\x01CHRS: " + chrs.encode()]: bad.append("charset lines %r" % got)
for x in bad: print("    " + x)
sys.exit(1 if bad else 0)
PY
    check "$what: addressee, subject and typed line stored in $set with 'CHRS: $chrs'" $?
}

quit_program() {
    keys M-x
    wait_for "Quit Vireon?" 10
    keys y
    wait_rc 20
}

reply_case "${cases[0]}"

# ---- written out to a file: UTF-8 --------------------------------------------------
wait_for " Subj : Grüße aus Köln" 10
keys w
wait_for "Disk File" 10 && keys d
wait_for "$tmp/out.txt" 10 && keys Enter
wait_until 10 test -s "$tmp/out.txt"
grep -qF "Schöne Grüße." "$tmp/out.txt" && grep -qF "Subj : Grüße aus Köln" "$tmp/out.txt" &&
    grep -qF "────" "$tmp/out.txt" && iconv -f UTF-8 -t UTF-8 "$tmp/out.txt" >/dev/null 2>&1
check "write to file: text, header and frame in UTF-8" $?

# The printer command gets the same UTF-8 text.
keys w
wait_for "Print device" 10 && keys p
wait_until 10 test -s "$tmp/printed.txt"
wait_until 5 grep -qF "Schöne Grüße." "$tmp/printed.txt" &&
    grep -qF "Subj : Grüße aus Köln" "$tmp/printed.txt" &&
    iconv -f UTF-8 -t UTF-8 "$tmp/printed.txt" >/dev/null 2>&1
check "write to the printer command: text and header in UTF-8" $?
wait_for " Subj : Grüße aus Köln" 10

# A file that cannot be made is said on the screen until a key is pressed.
keys w
wait_for "Disk File" 10 && keys d
wait_for "$tmp/out.txt" 10 && keys C-y
keys -l "$tmp/no/such/dir/out.txt"
keys Enter
wait_for "Couldn't open $tmp/no/such/dir/out.txt" 10
check "write to a missing directory: the notice shows" $?
keys Space
wait_gone "Couldn't open" 10 && wait_for " Subj : Grüße aus Köln" 10
check "write to a missing directory: a key takes the notice away" $?
quit_program

for c in "${cases[@]:1}"; do
    reply_case "$c"
    quit_program
done
exit $fail
