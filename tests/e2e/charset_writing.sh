#!/usr/bin/env bash
# Writing in an area whose character set is LATIN-1, on a UTF-8 terminal: a
# quote-reply takes the sender's name and the subject as they read, the
# external editor gets its file in the locale's set (UTF-8) and what it typed
# is stored in LATIN-1 with the CHRS line; a message written out to a file is UTF-8.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin VIREON_CODEPAGE
mkdir -p "$tmp/msg" "$tmp/run" "$tmp/home"

# One message as a tosser leaves it: names, subject and text in LATIN-1.
python3 - "$tmp/msg" <<'PY'
import struct, sys
head = b"".join(s.ljust(size, b"\0")[:size] for s, size in
                ((("Jörg Müller").encode("latin-1"), 36), (b"All", 36),
                 ("Grüße aus Köln".encode("latin-1"), 72), (b"01 Jan 26  12:00:00", 20)))
head += struct.pack("<13H", 0, 100, 200, 0, 200, 200, 2, 2, 0, 0, 0, 0x0100, 0)
text = b"\x01CHRS: LATIN-1 2\r" + "Schöne Grüße.".encode("latin-1") + b"\r"
open("%s/1.msg" % sys.argv[1], "wb").write(head + text + b"\0")
PY

# The editor keeps what it was given, then types a line of its own in UTF-8
# (below the origin line).
cat >"$tmp/editor.sh" <<EOF2
#!/bin/sh
cp "\$1" "$tmp/given.txt"
printf 'Gr\303\266\303\237er Text.\n' >>"\$1"
EOF2
chmod +x "$tmp/editor.sh"
cat >"$tmp/vrn2.cfg" <<CFG
USERNAME Joe Sysop
ADDRESS 2:200/100
ORIGIN Test point
EDITOR $tmp/editor.sh @FILE
EDITBUILTIN No
WRITETOFILE $tmp/out.txt
XLATSOURCEDIR $src/xlat/cp437/
XLATLOCAL IBMPC
XLATTABLE LATIN-1 IBMPC latin1_in.chs
XLATTABLE IBMPC LATIN-1 latin1_out.chs
XLATEXPORT LATIN-1
AREADEF LATIN "Latin area" 0 LOCAL FTS1 "$tmp/msg" 2:200/100
CFG
cfg_file="$tmp/vrn2.cfg"

start_program 80 24 -ELATIN
wait_for " Subj : Grüße aus Köln" 20
check "the reader shows the LATIN-1 subject" $?

# ---- a quote-reply: names and subject as read, stored in LATIN-1 -----------------
keys q
wait_for "F10: Addressbook" 15
line_with " To   : " | grep -qF "Jörg Müller"
check "quote-reply: the header form names Jörg Müller" $?
line_with " Subj : " | grep -qF "Grüße aus Köln"
check "quote-reply: the header form has the subject as read" $?
accept_header && wait_for "External Editor" 15 && keys Enter
wait_for "Save these" 20
check "quote-reply: the save menu after the editor" $?
grep -qF "Schöne Grüße." "$tmp/given.txt" 2>/dev/null
check "external editor: the quoted text reaches it in UTF-8" $?
keys Enter
wait_gone "Save these" 20
wait_for "Delete Original?" 10 && keys n
wait_until 10 test -e "$tmp/msg/2.msg"
saved=$tmp/msg/2.msg
LC_ALL=C grep -qa $'J\xF6rg M\xFCller' "$saved" && LC_ALL=C grep -qa $'Gr\xFC\xDFe aus K\xF6ln' "$saved"
check "quote-reply: addressee and subject stored in LATIN-1" $?
LC_ALL=C grep -qa $'Gr\xF6\xDFer Text.' "$saved" && LC_ALL=C grep -qa $'\x01CHRS: LATIN-1 2' "$saved" &&
    ! LC_ALL=C grep -qa $'\xC3' "$saved"
check "external editor: its UTF-8 line stored in LATIN-1 with the CHRS line" $?

# ---- written out to a file: UTF-8 --------------------------------------------------
wait_for " Subj : Grüße aus Köln" 10
keys w
wait_for "Disk File" 10 && keys d
wait_for "$tmp/out.txt" 10 && keys Enter
wait_until 10 test -s "$tmp/out.txt"
grep -qF "Schöne Grüße." "$tmp/out.txt" && grep -qF "Subj : Grüße aus Köln" "$tmp/out.txt" &&
    grep -qF "────" "$tmp/out.txt" && iconv -f UTF-8 -t UTF-8 "$tmp/out.txt" >/dev/null 2>&1
check "write to file: text, header and frame in UTF-8" $?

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

keys M-x
wait_for "Quit Vireon?" 10
keys y
wait_rc 20
exit $fail
