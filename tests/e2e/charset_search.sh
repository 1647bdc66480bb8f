#!/usr/bin/env bash
# Find and marking without case on a UTF-8 terminal find the letters of other
# scripts in either case: a Russian word in texts stored in CP866 and UTF-8
# on a screen of code page 866, a German word in texts stored in LATIN-1,
# CP850 and UTF-8 on code page 437, and marking by that word on code page 850.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin VIREON_CODEPAGE
mkdir -p "$tmp/msg" "$tmp/run" "$tmp/home"

# The messages as a tosser leaves them, each text in its set with its CHRS
# line; the subjects are plain ASCII, so only the texts can hold the words.
python3 - "$tmp/msg" <<'PY'
import struct, sys
def write(n, subj, chrs, codec, body):
    head = b"".join(s.ljust(size, b"\0")[:size] for s, size in
                    ((b"Writer", 36), (b"All", 36), (subj, 72), (b"01 Jan 26  12:00:00", 20)))
    head += struct.pack("<13H", 0, 100, 200, 0, 200, 200, 2, 2, 0, 0, 0, 0x0100, 0)
    kludge = b"\x01CHRS: " + chrs + b"\r" if chrs else b""
    open("%s/%d.msg" % (sys.argv[1], n), "wb").write(head + kludge + body.encode(codec) + b"\r\0")
write(1, b"Start", None, "ascii", "Nothing to find here")
write(2, b"Russian in CP866", b"CP866 2", "cp866", "Вера, НАДЕЖДА, любовь")
write(3, b"Russian in UTF-8", b"UTF-8 4", "utf-8", "Ещё одна Надежда")
write(4, b"German in LATIN-1", b"LATIN-1 2", "latin-1", "Ünicode in Latin-1")
write(5, b"German in CP850", b"CP850 2", "cp850", "ÜNICODE in CP850")
write(6, b"German in UTF-8", b"UTF-8 4", "utf-8", "Ünicode in UTF-8")
PY

start_on_first() {  # code page
    export VIREON_CODEPAGE=$1
    xlat_config "$tmp/vrn2.cfg" "$1" LATIN-1:latin1 CP850:cp850 CP866:cp866 UTF-8:utf8 -- \
        "AREADEF SETS \"Character sets\" 0 LOCAL FTS1 \"$tmp/msg\" 2:200/100"
    start_program 80 24 -ESETS
    wait_for " Subj : " 20 && keys '<' && wait_for " Subj : Start" 10
}
find_text() {  # text typed over the one offered
    local i
    keys f
    wait_for "Enter Searchstring" 10 || return 1
    keys End
    for ((i = 0; i < 40; i++)); do keys BSpace; done
    keys -l -- "$1"
    keys Enter
}

start_on_first 866
check "code page 866: the area opens on its first message" $?
find_text "надежда"
wait_for " Subj : Russian in CP866" 10 && wait_for "Вера, НАДЕЖДА, любовь" 5
check "найти надежда: НАДЕЖДА in a CP866 text" $?
find_text "надежда"
wait_for " Subj : Russian in UTF-8" 10 && wait_for "Ещё одна Надежда" 5
check "найти надежда: Надежда in a UTF-8 text" $?
stop_program

start_on_first 437
check "code page 437: the area opens on its first message" $?
find_text "ünicode"
wait_for " Subj : German in LATIN-1" 10
check "find ünicode: Ünicode in a LATIN-1 text" $?
find_text "ünicode"
wait_for " Subj : German in CP850" 10
check "find ünicode: ÜNICODE in a CP850 text" $?
find_text "ünicode"
wait_for " Subj : German in UTF-8" 10
check "find ünicode: Ünicode in a UTF-8 text" $?
stop_program

# Marking by a search of header and text: the three German messages.
start_on_first 850
check "code page 850: the area opens on its first message" $?
keys s
wait_for "Text and header" 10 && keys t && wait_for "Enter Marking String" 10 && keys -l -- "ünicode" && keys Enter
wait_gone "Text and header" 10
mark_sign() { screen_lines | sed -n 2p | grep -qE '^ Msg [ ◄]:►'; }
marked=""
for subject in Start "Russian in CP866" "Russian in UTF-8" "German in LATIN-1" "German in CP850" \
    "German in UTF-8"; do
    [ "$subject" = Start ] || keys Right
    wait_for " Subj : $subject" 10 && mark_sign && marked="$marked|$subject"
done
[ "$marked" = "|German in LATIN-1|German in CP850|German in UTF-8" ]
check "marking by ünicode on code page 850: the German texts (marked: '$marked')" $?
stop_program

[ "$fail" = 0 ] && echo "charset_search: all passed"
exit $fail
