#!/usr/bin/env bash
# Byte 0x8D as a letter on the code pages that have one there (437's and
# 850's "ì", 852's "Ź"), on a UTF-8 terminal without SHOWSOFTCR: a message
# whose CHRS line names the page's set, with a control line holding the
# letter, is read, quote-replied to, forwarded and written to a file in a
# *.MSG area and in the JAM and Squish areas it was copied into; every letter
# stays. A CP852 message is read and forwarded on page 850 and read on 866.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/charset_kit.bash"
charset_begin

formats=(FTS1 JAM SQUISH)
italian="Così è la vita, sì. Lunedì."
polish="Źródło wody. Źle."

# A *.MSG message from "Jorg": its set's codec, its CHRS value (none when
# empty), subject, then its lines; a line beginning with "@" is a control line.
make_msg() {  # directory, number, codec, CHRS value, subject, lines...
    mkdir -p "$1"
    python3 - "$@" <<'PY'
import struct, sys
d, n, codec, chrs, subj = sys.argv[1:6]
head = b"".join(s.ljust(size, b"\0")[:size] for s, size in
                ((b"Jorg", 36), (b"All", 36), (subj.encode(), 72), (b"01 Jan 26  12:00:00", 20)))
head += struct.pack("<13H", 0, 100, 200, 0, 200, 200, 2, 2, 0, 0, 0, 0x0100, 0)
lines = (["@CHRS: " + chrs] if chrs else []) + sys.argv[6:]
body = b"".join((b"\x01" + l[1:].encode(codec) if l[0] == "@" else l.encode(codec)) + b"\r"
                for l in lines)
open("%s/%s.msg" % (d, n), "wb").write(head + body + b"\0")
PY
}
letters_cfg() {  # code page, directory
    {
        echo "USERNAME Joe Sysop"
        echo "ADDRESS 2:200/100"
        echo "CODEPAGE $1"
        echo "EDITBUILTIN Yes"
        echo "WRITETOFILE $tmp/out.txt"
        echo "AREADEF SRC \"Source\" 0 LOCAL FTS1 \"$2/src\" 2:200/100"
        echo "AREADEF FWDS \"Forwards\" 0 LOCAL FTS1 \"$2/fwds\" 2:200/100"
        for f in JAM SQUISH; do
            mkdir -p "$2/$f"
            echo "AREADEF T$f \"In $f\" 0 LOCAL $f \"$2/$f/base\" 2:200/100"
        done
    } >"$tmp/letters.cfg"
    mkdir -p "$2/fwds"
    cfg_file="$tmp/letters.cfg"
}
# The forwards stored in FWDS, decoded by their CHRS lines, each hold the line.
forwards_hold() {  # directory, count, line
    python3 - "$@" <<'PY'
import glob, sys
d, count, line = sys.argv[1], int(sys.argv[2]), sys.argv[3]
codecs = {"IBMPC": "cp437", "CP437": "cp437", "CP850": "cp850", "CP852": "cp852", "CP866": "cp866"}
files = glob.glob(d + "/fwds/*.msg")
bad = [] if len(files) == count else ["%d forwards stored" % len(files)]
for f in files:
    lines = open(f, "rb").read()[190:].split(b"\0")[0].split(b"\r")
    sets = [l[7:].split(b" ")[0].decode() for l in lines if l.startswith(b"\x01CHRS: ")]
    text = [l.decode(codecs.get(sets[0] if sets else "", "cp437"), "replace") for l in lines]
    if line not in text: bad.append("%s: %r under %r" % (f, text, sets))
for b in bad: print("    " + b)
sys.exit(1 if bad else 0)
PY
}

# One run a page: the message in SRC is copied into the JAM and Squish areas,
# then in each of the three read, quote-replied to (the reply read back),
# forwarded into FWDS and written to a file.
letters_run() {  # code page, CHRS value, Python codec, text
    local cp=$1 d=$tmp/cp$1 f what area
    make_msg "$d/src" 1 "$3" "$2" "Letters" "@REALNAME: $4" "$4"
    letters_cfg "$cp" "$d"
    start_program 100 30 -ESRC
    wait_for " Subj : Letters" 20
    for f in JAM SQUISH; do
        copy_to "T$f" && wait_for " Subj : Letters" 10
        check "code page $cp: the message is copied into $f" $?
    done
    for f in "${formats[@]}"; do
        what="code page $cp, $2 text in $f"
        area=T$f
        [ "$f" = FTS1 ] && area=SRC
        open_area "$area" && wait_for "$4" 10 && [ "$(screen_lines | grep -cF -- "${4:4:8}")" = 1 ]
        check "$what: read whole, its control line no line of the text" $?
        keys q
        accept_header && wait_for "Internal Editor" 10 && keys Enter &&
            wait_re 'Edit [0-9]+,[0-9]+\.' 10 && wait_for "> $4" 5
        check "$what: the quote keeps the letters" $?
        keys M-s
        wait_for "Yes, it's great stuff" 10 && keys Enter
        wait_re "Delete Original|Read All" 15
        screen | grep -qF "Delete Original" && keys n
        # On 437 the reply is labelled with the PC's set: SHOWSOFTCR decides there.
        if [ "$cp" != 437 ]; then
            keys '>'
            wait_for " From : Joe Sysop" 10 && wait_for "> $4" 5
            check "$what: the reply reads back with the letters" $?
            keys '<'
        fi
        wait_for " From : Jorg" 10 && forward_to FWDS && wait_for " From : Jorg" 15
        check "$what: forwarded" $?
        write_to_file "$tmp/out.txt" && grep -qF "$4" "$tmp/out.txt"
        check "$what: written to a file with its letters" $?
    done
    forwards_hold "$d" 3 "$4"
    check "code page $cp: every forward stores the letters" $?
    keys M-x
    wait_for "Quit Vireon?" 10 && keys y
    wait_rc 20
}
# The control line is "REALNAME: " and the text: a Squish base that cut it at
# 0x8D showed its rest as a further line of the text.
letters_run 437 "CP437 2" cp437 "$italian"
letters_run 850 "CP850 2" cp850 "$italian"
letters_run 852 "CP852 2" cp852 "$polish"

# A CP852 text on the pages without Polish letters: each shows as the page
# has it, a letter it lacks as '?'; on 850 a forward stores what was read and
# a file gets every letter.
for cp in 850 866; do
    d=$tmp/pl$cp
    make_msg "$d/src" 1 cp852 "CP852 2" "Polish" "$polish"
    letters_cfg "$cp" "$d"
    shown=$(python3 -c 'import sys; print(sys.argv[1].encode(sys.argv[2], "replace").decode(sys.argv[2]))' "$polish" "cp$cp")
    start_program 100 30 -ESRC
    wait_for " Subj : Polish" 20 && wait_for "$shown" 5
    check "code page $cp: a CP852 text reads as '$shown'" $?
    if [ "$cp" = 850 ]; then
        forward_to FWDS && wait_for " Subj : Polish" 15 && forwards_hold "$d" 1 "$shown"
        check "code page 850: a forward of the CP852 text stores what was read" $?
        write_to_file "$tmp/out.txt" && grep -qF "$polish" "$tmp/out.txt"
        check "code page 850: the CP852 text written to a file keeps every letter" $?
    fi
    stop_program
done
exit $fail
