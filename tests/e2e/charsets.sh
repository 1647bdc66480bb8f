#!/usr/bin/env bash
# Messages in other character sets read right on a UTF-8 terminal: LATIN-1 and
# UTF-8 texts in a *.MSG area and in a JAM area through the shipped tables of
# the PC code page,
# a text without CHRS line read again through the import set Ctrl-J picks,
# and with the screen's code page set to 866 a CP866 and a KOI8-R text through
# the tables made for that page; a configuration without XLAT lines reads
# with the installed tables. Then a matrix of area sets (LATIN-1, CP850,
# CP866, KOI8-R, UTF-8, none) and screen code pages (437, 850, 866): each
# message read and in the message list shows the glyphs the page holds.
# Last, the program in a Latin-1 locale writes and reads Latin-1 bytes.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin VIREON_CODEPAGE
mkdir -p "$tmp/msg" "$tmp/jam" "$tmp/run" "$tmp/home"

# Four messages as a tosser leaves them, each with its CHRS line.
python3 - "$tmp/msg" <<'PY'
import struct, sys
def write(n, subj, chrs, body):
    head = b"".join(s.ljust(size, b"\0")[:size] for s, size in
                    ((b"Writer", 36), (b"All", 36), (subj, 72), (b"01 Jan 26  12:00:00", 20)))
    head += struct.pack("<13H", 0, 100, 200, 0, 200, 200, 2, 2, 0, 0, 0, 0x0100, 0)
    text = (b"\x01CHRS: " + chrs + b"\r" if chrs else b"") + body + b"\r"
    open("%s/%d.msg" % (sys.argv[1], n), "wb").write(head + text + b"\0")
write(1, b"Latin one", b"LATIN-1 2", "Grüße aus Köln".encode("latin-1"))
write(2, b"Unicode", b"UTF-8 4", "Jörg Müller sagt: Straße".encode("utf-8"))
write(3, b"Cyrillic", b"CP866 2", "Привет из Москвы".encode("cp866"))
write(4, b"Koi", b"KOI8-R 2", "Добрый вечер".encode("koi8-r"))
# No CHRS line: the area's import set says what the bytes are.
write(5, b"No set", b"", "Schöne Grüße ohne Kennung".encode("latin-1"))
PY

# The same texts in a JAM area, their CHRS lines kept as subfields.
printf '\001CHRS: LATIN-1 2\nJAM: Gr\374\337e aus K\366ln\n' >"$tmp/j1.txt"
printf '\001CHRS: UTF-8 4\nJAM: J\303\266rg M\303\274ller\n' >"$tmp/j2.txt"
jamtool=$(need_tool vrn_jamtool) || exit 1
"$jamtool" "$tmp/jam/charsets" 16 new "Writer" "All" "Jam latin" "$tmp/j1.txt" >/dev/null &&
    "$jamtool" "$tmp/jam/charsets" 16 new "Writer" "All" "Jam unicode" "$tmp/j2.txt" >/dev/null ||
    die "vrn_jamtool"

config() {  # code page of the tables
    local t="$src/xlat/cp$1/"
    cat >"$tmp/vrn2.cfg" <<CFG
USERNAME Joe Sysop
ADDRESS 2:200/100
XLATSOURCEDIR $t
XLATLOCAL IBMPC
XLATTABLE LATIN-1 IBMPC latin1_in.chs
XLATTABLE UTF-8 IBMPC utf8_in.chs
XLATTABLE CP866 IBMPC cp866_in.chs
XLATTABLE KOI8-R IBMPC koi8r_in.chs
XLATTABLE IBMPC LATIN-1 latin1_out.chs
AREADEF CHARSETS "Character sets" 0 LOCAL FTS1 "$tmp/msg" 2:200/100
AREADEF JAMSETS "Character sets in JAM" 0 LOCAL JAM "$tmp/jam/charsets" 2:200/100
CFG
    cfg_file="$tmp/vrn2.cfg"
}
open_msg() {  # subject
    wait_for " Subj : $1" 20
}

config 437
start_program 80 24 -ECHARSETS
open_msg "Latin one"
check "the reader opens the area" $?
wait_for "Grüße aus Köln" 5
check "LATIN-1 text on a UTF-8 terminal" $?
keys Right
open_msg "Unicode"
wait_for "Jörg Müller sagt: Straße" 5
check "UTF-8 text through the PC code page" $?
stop_program
start_program 80 24 -EJAMSETS
open_msg "Jam latin"
wait_for "JAM: Grüße aus Köln" 5
check "LATIN-1 text in a JAM area" $?
keys Right
open_msg "Jam unicode"
wait_for "JAM: Jörg Müller" 5
check "UTF-8 text in a JAM area" $?
stop_program

# A configuration written by hand that names no tables reads with the tables
# installed for the screen's code page.
sed '/^XLAT/d' "$tmp/vrn2.cfg" >"$tmp/plain.cfg"
cfg_file="$tmp/plain.cfg"
start_program 80 24 -ECHARSETS
wait_for " Subj : " 20
keys '<'
open_msg "Latin one"
wait_for "Grüße aus Köln" 5
check "no XLAT lines: LATIN-1 text through the installed tables" $?
keys Right
open_msg "Unicode"
wait_for "Jörg Müller sagt: Straße" 5
check "no XLAT lines: UTF-8 text through the installed tables" $?
stop_program

export VIREON_CODEPAGE=866
config 866
# The first run ended by the hang-up of its terminal, which kept its last-read
# message: the area opens on the first one not read yet.
start_program 80 24 -ECHARSETS
open_msg "Cyrillic"
wait_for "Привет из Москвы" 5
check "CP866 text on a screen of code page 866" $?
keys Right
open_msg "Koi"
wait_for "Добрый вечер" 5
check "KOI8-R text through the tables of code page 866" $?
stop_program
# ---- the matrix: area set x screen code page x (read, message list) ---------
# One message per set, its name and text in the set's bytes as a tosser stores
# them; "none" has no CHRS line and bytes of code page 437. What each page
# shows is worked out here: the character where the page holds it, else "?";
# the bytes of "none" as the page's own characters.
mkdir -p "$tmp/mx"
python3 - "$tmp/mx" <<'PY'
import struct, sys
d = sys.argv[1]
sets = [("LATIN-1", "latin-1", "Jörg Müller"), ("CP850", "cp850", "Øle Señor"),
        ("CP866", "cp866", "Вера Петрова"), ("KOI8-R", "koi8-r", "Борис Ёлкин"),
        ("UTF-8", "utf-8", "Åsa Жук"), ("none", None, "Jörg Zoë")]
for n, (label, codec, name) in enumerate(sets, 1):
    raw = name.encode(codec or "cp437")
    head = b"".join(s.ljust(size, b"\0")[:size] for s, size in
                    ((raw, 36), (b"All", 36), (b"set " + label.encode(), 72),
                     (b"01 Jan 26  12:00:00", 20)))
    head += struct.pack("<13H", 0, 100, 200, 0, 200, 200, 2, 2, 0, 0, 0, 0x0100, 0)
    chrs = b"" if codec is None else b"\x01CHRS: " + label.encode() + b" 2\r"
    open("%s/%d.msg" % (d, n), "wb").write(head + chrs + b"Text: " + raw + b"\r\0")
for page in ("437", "850", "866"):
    with open("%s/expect%s" % (d, page), "w") as f:
        for label, codec, name in sets:
            if codec is None:
                shown = name.encode("cp437").decode("cp" + page)
            else:
                shown = "".join(c if c.encode("cp" + page, "ignore") else "?" for c in name)
            f.write("%s|%s\n" % (label, shown))
PY
matrix_config() {  # code page of the tables
    local t="$src/xlat/cp$1/"
    cat >"$tmp/mx.cfg" <<CFG
USERNAME Joe Sysop
ADDRESS 2:200/100
XLATSOURCEDIR $t
XLATLOCAL IBMPC
XLATTABLE LATIN-1 IBMPC latin1_in.chs
XLATTABLE CP850 IBMPC cp850_in.chs
XLATTABLE CP866 IBMPC cp866_in.chs
XLATTABLE KOI8-R IBMPC koi8r_in.chs
XLATTABLE UTF-8 IBMPC utf8_in.chs
AREADEF MATRIX "Sets matrix" 0 LOCAL FTS1 "$tmp/mx" 2:200/100
CFG
    cfg_file="$tmp/mx.cfg"
}
for page in 437 850 866; do
    export VIREON_CODEPAGE=$page
    matrix_config "$page"
    start_program 100 30 -EMATRIX
    # Read: each message's sender and text, in the order stored.
    keys '<'
    n=0
    while IFS='|' read -r label shown; do
        [ $((n += 1)) = 1 ] || keys Right
        wait_for " Subj : set $label" 20 && wait_for "Text: $shown" 5 &&
            line_with " From : " | grep -qF -- " From : $shown "
        check "read, $label on code page $page: '$shown'" $?
    done <"$tmp/mx/expect$page"
    # The message list: the same names through the same tables.
    keys l
    wait_for "set LATIN-1" 10
    while IFS='|' read -r label shown; do
        line_with "set $label" | grep -qF -- "$shown "
        check "message list, $label on code page $page: '$shown'" $?
    done <"$tmp/mx/expect$page"
    stop_program
done
unset VIREON_CODEPAGE

# ---- the import set of a text without CHRS line, changed while it is shown ----------
config 437
start_program 80 24 -ECHARSETS
wait_for " Subj : " 20
keys '>'
open_msg "No set"
check "the text without CHRS line is shown" $?
keys C-j
wait_for "LATIN-1 -> IBMPC" 10 && keys Enter && wait_for "Schöne Grüße ohne Kennung" 5
check "Ctrl-J: the text is shown again through the set chosen" $?
stop_program

# ---- a letter the screen's code page cannot hold ------------------------------------
# Typed, it is named on the status line and its plain stand-in is typed.
config 437
start_program 80 24 -ECHARSETS
wait_for " Subj : " 20
keys Insert
wait_for " To   : " 10 && keys -l "€" && wait_for "U+20AC cannot be written in code page 437" 5 &&
    wait_for " To   : EUR" 5
check "the euro sign on code page 437: told on the status line, EUR typed" $?
stop_program

# ---- a terminal in a Latin-1 locale -----------------------------------------------
# The program (the static one of a release build too) writes the Latin-1 bytes
# of what the screen shows and reads typed Latin-1 bytes as the letters they
# are. The locale is made in a directory of the test's own when the system
# has none.
has_bytes() { LC_ALL=C grep -qa -- "$1" "$tmp/tty.log"; }
loc="" locpath=""
for name in $(locale -a 2>/dev/null | grep -iE '^[a-z_]+\.iso-?8859-?1$'); do loc=$name && break; done
if [ -z "$loc" ] && command -v localedef >/dev/null && mkdir -p "$tmp/loc" &&
    localedef -i en_US -f ISO-8859-1 "$tmp/loc/en_US.ISO-8859-1" >/dev/null 2>&1; then
    loc=en_US.ISO-8859-1 locpath="LOCPATH=$tmp/loc"
fi
if [ -z "$loc" ]; then
    echo "SKIP: Latin-1 locale case: no ISO-8859-1 locale and localedef cannot make one" \
        "(the locales package: bash tools/deps.sh)"
else
    config 437
    run_as="env $locpath LC_ALL=$loc"
    start_program 80 24 -ECHARSETS
    keys '<'
    wait_for " Subj : Latin one" 20 && wait_until 5 has_bytes $'Gr\xfc\xdfe aus K\xf6ln'
    check "Latin-1 locale: a LATIN-1 text goes out as Latin-1 bytes" $?
    keys Insert
    wait_for " To   : " 10 && keys -H 4a f6 72 67 && wait_until 5 has_bytes $'\xf6rg'
    check "Latin-1 locale: a typed Latin-1 letter is written and shown" $?
    stop_program
    unset run_as
fi

[ "$fail" = 0 ] && echo "charsets: all passed"
exit $fail
