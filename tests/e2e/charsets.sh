#!/usr/bin/env bash
# Messages in other character sets read right on a UTF-8 terminal: LATIN-1 and
# UTF-8 texts in a *.MSG area and in a JAM area through the shipped tables of
# the PC code page,
# and with the screen's code page set to 866 a CP866 and a KOI8-R text through
# the tables made for that page; a configuration without XLAT lines reads
# with the installed tables.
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
    text = b"\x01CHRS: " + chrs + b"\r" + body + b"\r"
    open("%s/%d.msg" % (sys.argv[1], n), "wb").write(head + text + b"\0")
write(1, b"Latin one", b"LATIN-1 2", "Grüße aus Köln".encode("latin-1"))
write(2, b"Unicode", b"UTF-8 4", "Jörg Müller sagt: Straße".encode("utf-8"))
write(3, b"Cyrillic", b"CP866 2", "Привет из Москвы".encode("cp866"))
write(4, b"Koi", b"KOI8-R 2", "Добрый вечер".encode("koi8-r"))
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
[ "$fail" = 0 ] && echo "charsets: all passed"
exit $fail
