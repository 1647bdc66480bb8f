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
. "$src/tests/e2e/charset_kit.bash"
charset_begin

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
    # Two lines: each stays a line of its own.
    printf '%s\n%s\n' "$typed" "Second line." >"$tmp/typed.txt"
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
if typed.encode(codec) not in lines or b"Second line." not in lines:
    bad.append("typed lines not in %r" % body)
got = [l for l in lines if l.startswith(b"\x01CHRS") or l.startswith(b"\x01CHARSET")]
if got != [b"\x01CHRS: " + chrs.encode()]: bad.append("charset lines %r" % got)
for x in bad: print("    " + x)
sys.exit(1 if bad else 0)
PY
    check "$what: addressee, subject and the typed lines, each on its own, stored in $set with 'CHRS: $chrs'" $?
}

# Each run wrote one message, in a local area only: the exit code says so.
quit_program() {
    keys M-x
    wait_for "Quit Vireon?" 10
    keys y
    wait_rc 20 && [ "$(cat "$tmp/rc")" = 1 ]
    local rc=$?  # before the description runs its own commands
    check "a run that wrote only in a local area ends with exit code 1 (got $(cat "$tmp/rc" 2>/dev/null))" $rc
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

# ---- the writing matrix ------------------------------------------------------
# On each screen code page (named by the configuration's CODEPAGE, the tables
# the installed ones), one message in an area of each set -- and one without a
# CHRS line, in code page 437 bytes -- is quote-replied to with the internal
# editor, a line typed and a cross-post line into XPOST; forwarded into FWDS;
# copied into COPIES. Every stored message, decoded by its CHRS line, holds
# what the reader showed, the typed line, names and subject.
matrix_sets=(LATIN-1 CP850 CP866 KOI8-R UTF-8 NONE)
matrix_codec() {
    case $1 in
        LATIN-1) echo latin-1 ;; CP850) echo cp850 ;; CP866) echo cp866 ;;
        KOI8-R) echo koi8-r ;; UTF-8) echo utf-8 ;; *) echo cp437 ;;
    esac
}
matrix_from="Jörg Нина"
matrix_subj="Grüße Нина"
matrix_text="Schöne Grüße, Нина: Новый текст."

# Whether the area holds that many messages.
matrix_stored() {  # area, count
    local files=("$d/$1"/*.msg)
    [ -e "${files[0]}" ] && [ "${#files[@]}" -ge "$2" ]
}
matrix_run() {  # screen code page
    local cp=$1 d=$tmp/mx$1 set n=0 typed
    case $cp in 866) typed="Ответ: Нина Н." ;; *) typed="Größer Text." ;; esac
    mkdir -p "$d"
    {
        echo "USERNAME Joe Sysop"
        echo "ADDRESS 2:200/100"
        echo "CODEPAGE $cp"
        echo "EDITBUILTIN Yes"
        for set in "${matrix_sets[@]}" XPOST FWDS COPIES; do
            mkdir -p "$d/$set"
            echo "AREADEF M$set \"$set\" 0 LOCAL FTS1 \"$d/$set\" 2:200/100"
        done
    } >"$tmp/mx.cfg"
    for set in "${matrix_sets[@]}"; do
        python3 - "$d/$set" "$(matrix_codec "$set")" "$set" "$matrix_from" "$matrix_subj" "$matrix_text" <<'PY'
import struct, sys
d, codec, label, name, subj, text = sys.argv[1:]
enc = lambda s: s.encode(codec, "replace")
head = b"".join(s.ljust(size, b"\0")[:size] for s, size in
                ((enc(name), 36), (b"All", 36), (enc(subj), 72), (b"01 Jan 26  12:00:00", 20)))
head += struct.pack("<13H", 0, 100, 200, 0, 200, 200, 2, 2, 0, 0, 0, 0x0100, 0)
chrs = b"" if label == "NONE" else b"\x01CHRS: " + label.encode() + (b" 4" if label == "UTF-8" else b" 2") + b"\r"
open("%s/1.msg" % d, "wb").write(head + chrs + enc(text) + b"\r\0")
PY
    done
    cfg_file="$tmp/mx.cfg"
    unset VIREON_CODEPAGE
    start_program 100 30
    for set in "${matrix_sets[@]}"; do
        n=$((n + 1))
        local what="matrix $set area on code page $cp"
        keys Escape
        wait_for "Pick New Area" 15 || keys Escape
        wait_for "Pick New Area" 10 && keys Home && keys -l "M$set" && keys Enter
        wait_for " Subj : " 15 || { check "$what: the area opens" 1; continue; }
        # Quote-reply with a typed line and a cross-post line.
        keys q
        accept_header && wait_for "Internal Editor" 10 && keys Enter &&
            wait_re 'Edit [0-9]+,[0-9]+\.' 10
        check "$what: the internal editor opens on the quote-reply" $?
        keys Enter
        keys -l "$typed"
        keys Enter
        keys -l "XC: MXPOST"
        keys Enter
        keys M-s
        wait_for "Yes, it's great stuff" 10 && keys Enter
        wait_until 15 test -e "$d/$set/2.msg"
        wait_re "Delete Original|Read All" 10
        screen | grep -qF "Delete Original" && keys n
        wait_until 15 matrix_stored XPOST "$n"
        check "$what: the reply and its cross-posted copy are stored" $?
        wait_for " Subj : " 10
        # Forward.
        keys m
        wait_for "Forward Msg" 10 && keys f && wait_for "To Area:" 10 &&
            keys Home && keys -l MFWDS && keys Enter && wait_for "F10: Addressbook" 15
        check "$what: the forward's header form" $?
        keys -l "Anna Boss"
        keys Enter
        wait_cursor "* 4" 10 && keys Enter
        wait_for "Save Message" 15 && keys Down Enter
        wait_for "Save these" 15 && keys Enter
        wait_until 15 matrix_stored FWDS "$n"
        check "$what: the forward is stored" $?
        wait_for " Subj : " 10
        # Copy.
        keys m
        wait_for "Forward Msg" 10 && keys c && wait_for "To Area:" 10 &&
            keys Home && keys -l MCOPIES && keys Enter
        wait_until 15 matrix_stored COPIES "$n"
        check "$what: the copy is stored" $?
        wait_for " Subj : " 10
    done
    stop_program
    python3 - "$d" "$cp" "$typed" "$matrix_from" "$matrix_subj" "$matrix_text" "${matrix_sets[@]}" <<'PY'
import glob, os, sys
d, cp, typed, name, subj, text = sys.argv[1:7]
sets = sys.argv[7:]
screen = "cp437" if cp == "437" else "cp" + cp
codecs = {"IBMPC": "cp437", "CP437": "cp437", "CP850": "cp850", "CP852": "cp852",
          "CP866": "cp866", "LATIN-1": "latin-1", "KOI8-R": "koi8-r", "UTF-8": "utf-8"}
codec_of = {"LATIN-1": "latin-1", "CP850": "cp850", "CP866": "cp866", "KOI8-R": "koi8-r",
            "UTF-8": "utf-8", "NONE": "cp437"}
def shown(s, area):  # the source's text as the reader shows it on the screen's page
    raw = s.encode(codec_of[area], "replace")
    t = raw.decode(screen if area == "NONE" else codec_of[area])
    return t.encode(screen, "replace").decode(screen)
def load(path):  # header names and subject, body lines, all decoded by the CHRS line
    if not os.path.exists(path):
        return None, "not stored"
    b = open(path, "rb").read()
    field = lambda at, size: b[at:at + size].split(b"\0")[0]
    lines = b[190:].split(b"\0")[0].split(b"\r")
    labels = [l[7:].split(b" ")[0].decode() for l in lines if l.startswith(b"\x01CHRS: ")]
    eight = any(c >= 0x80 for c in b[:144] + b[190:])
    if len(labels) > 1 or (eight and not labels) or (labels and labels[0] not in codecs):
        return None, "CHRS lines %r" % labels
    c = codecs[labels[0]] if labels else "ascii"
    dec = lambda x: x.decode(c, "replace")
    return (dec(field(0, 36)), dec(field(36, 36)), dec(field(72, 72)),
            [dec(l) for l in lines]), labels
def nth(area, n):  # the n-th message stored in the area
    files = sorted(glob.glob("%s/%s/*.msg" % (d, area)), key=lambda f: int(os.path.basename(f)[:-4]))
    return files[n - 1] if len(files) >= n else "%s/%s/missing-%d" % (d, area, n)
fails = 0
for n, s in enumerate(sets, 1):
    codec = codec_of[s]
    src_name, src_subj, src_text = (shown(x, s) for x in (name, subj, text))
    bad = []
    def cell(path, want):
        msg, labels = load(path)
        if msg is None:
            return [labels]
        got = []
        for what, ok in want(msg):
            if not ok: got.append(what)
        if got: got.append("stored %r under %r" % (msg, labels))
        return got
    body = lambda m: "\n".join(m[3])
    reply = cell("%s/%s/2.msg" % (d, s), lambda m: [
        ("addressee %r" % src_name, m[1] == src_name),
        ("subject %r" % src_subj, src_subj in m[2]),
        ("quoted text %r" % src_text, any(src_text in l for l in m[3])),
        ("typed line %r" % typed, typed in m[3])])
    xpost = cell(nth("XPOST", n), lambda m: [
        ("subject %r" % src_subj, src_subj in m[2]),
        ("quoted text %r" % src_text, any(src_text in l for l in m[3])),
        ("typed line %r" % typed, typed in m[3])])
    fwd = cell(nth("FWDS", n), lambda m: [
        ("forwarded text %r" % src_text, src_text in m[3]),
        ("subject %r" % src_subj, src_subj in m[2])])
    # A copy keeps the bytes and the CHRS line as they were.
    src = open("%s/%s/1.msg" % (d, s), "rb").read()[190:].split(b"\0")[0]
    want = [l for l in src.split(b"\r") if l]
    if not os.path.exists(nth("COPIES", n)):
        copy = ["not stored"]
    else:
        got = open(nth("COPIES", n), "rb").read()[190:].split(b"\0")[0]
        copy = [] if all(l in got.split(b"\r") for l in want) else ["%r of %r" % (got, src)]
    for path, res in (("reply", reply), ("cross-post", xpost), ("forward", fwd), ("copy", copy)):
        print("%s: matrix %s area on code page %s: %s" % ("FAIL" if res else "ok", s, cp, path))
        for r in res: print("    " + r)
        fails += bool(res)
sys.exit(1 if fails else 0)
PY
    [ $? = 0 ] || fail=1
}

for cp in 437 850 866; do matrix_run "$cp"; done

# ---- formats, the letter En, frames, an ASCII terminal ---------------------------
# One run on each screen page over a *.MSG area SRC holding a LATIN-1 message,
# a CP866 one whose lines begin with the capital En (byte 0x8D, elsewhere the
# soft line end) and the same text without a CHRS line, and an empty local
# area of each format. As the first writes after the area opens, message 1 is
# forwarded into each format; message 2 is copied into each; every area is
# then read back, and on code page 866 a quote-reply typed there with lines
# beginning with En is read back too. The run on page 437 has an external
# editor, whose file a forward's text is read back from. The frame of the quit question is
# checked on each page, and a run in the C locale shows only stand-ins.
fmt_formats=(FTS1 JAM SQUISH)
fmt_latin="Grüße aus Köln, Ærø."
fmt_en=("Начало второй." "Нет, Но, На.")
fmt_make_source() {  # directory
    mkdir -p "$1"
    fido_msg "$1/1.msg" latin-1 "LATIN-1 2" Jorg Latin "Hallo." "$fmt_latin"
    fido_msg "$1/2.msg" cp866 "CP866 2" Jorg Cyrillic "${fmt_en[@]}"
    fido_msg "$1/3.msg" cp866 "" Jorg Unlabelled "${fmt_en[@]}"
    fido_msg "$1/4.msg" utf-8 "UTF-8 4" Jorg Signs "“Preis” 5 € — teuer."
}
fmt_cfg() {  # code page, directory, [editor: internal or external]
    {
        echo "USERNAME Joe Sysop"
        echo "ADDRESS 2:200/100"
        echo "CODEPAGE $1"
        # As -INSTALL writes it: a text without a CHRS line takes 0x8D as the page's letter.
        [ "$1" != 866 ] || echo "SHOWSOFTCR Yes"
        echo "WRITETOFILE $tmp/fmt-out.txt"
        if [ "${3:-internal}" = external ]; then
            echo "EDITOR $tmp/editor.sh @FILE"
            echo "EDITBUILTIN No"
        else
            echo "EDITBUILTIN Yes"
        fi
        echo "AREADEF SRC \"Source\" 0 LOCAL FTS1 \"$2/src\" 2:200/100"
        for f in "${fmt_formats[@]}"; do
            # *.MSG: a directory; JAM and Squish: the base's files by name.
            mkdir -p "$2/$f"
            echo "AREADEF T$f \"In $f\" 0 LOCAL $f \"$2/$f$([ "$f" = FTS1 ] || echo /base)\" 2:200/100"
        done
    } >"$tmp/fmt.cfg"
    cfg_file="$tmp/fmt.cfg"
}
# The frame of the quit question shows frame characters, never letters; the
# program is left.
fmt_frame() {  # what, [the frame's top as an extended regular expression]
    local top=${2:-[╒╔┌][═─]+ Quit Vireon[?] [═─]+[╕╗┐]} row
    keys M-x
    wait_for "Quit Vireon?" 10
    row=$(line_with "Quit Vireon?")
    [[ $row =~ $top ]] && ! [[ $row =~ [ı©È¥ŇĽľ] ]]
    check "$1: the quit question's frame is drawn in frame characters ($row)" $?
    keys y
    wait_rc 20
}
fmt_run() {  # code page, editor
    local cp=$1 d=$tmp/fmt$1 f what
    fmt_make_source "$d/src"
    fmt_cfg "$cp" "$d" "$2"
    start_program 100 30 -ESRC
    wait_for " Subj : Latin" 20
    check "code page $cp: the LATIN-1 message shows" $?
    # What the page shows of the LATIN-1 line: a forward reads back the same.
    local shown
    shown=$(line_with "aus K")
    for f in "${fmt_formats[@]}"; do
        forward_to "T$f"
        check "code page $cp: message 1 forwarded into $f" $?
        wait_for " Subj : Latin" 10
    done
    if [ "$cp" = 866 ]; then
        # Written to a file (UTF-8), the message keeps the letters page 866 lacks.
        write_to_file "$tmp/fmt-out.txt"
        grep -qF "$fmt_latin" "$tmp/fmt-out.txt" && grep -qF "Subj : Latin" "$tmp/fmt-out.txt"
        check "code page 866: written to a file, the LATIN-1 message keeps its letters" $?
        wait_for " Subj : Latin" 10
    fi
    keys Right
    wait_for " Subj : Cyrillic" 10
    if [ "$cp" = 866 ]; then
        wait_for "${fmt_en[0]}" 5 && wait_for "${fmt_en[1]}" 5
        check "code page 866: a CP866 message shows its lines beginning with En" $?
    fi
    for f in "${fmt_formats[@]}"; do
        copy_to "T$f"
        wait_for " Subj : Cyrillic" 10
    done
    if [ "$cp" = 866 ]; then
        keys Right
        wait_for " Subj : Unlabelled" 10 && wait_for "${fmt_en[0]}" 5 && wait_for "${fmt_en[1]}" 5
        check "code page 866: a message without a CHRS line keeps its En" $?
    fi
    for f in "${fmt_formats[@]}"; do
        what="code page $cp, $f area"
        open_area "T$f"
        wait_for "$shown" 10
        check "$what: the forward reads back as the source showed it ($shown)" $?
        keys Right
        if [ "$cp" = 866 ]; then
            wait_for " Subj : Cyrillic" 10 && wait_for "${fmt_en[0]}" 5 && wait_for "${fmt_en[1]}" 5
        else
            # No Cyrillic on code page 437: one mark a letter, the En's too.
            wait_for " Subj : Cyrillic" 10 && wait_for "?????? ??????." 5 && wait_for "???, ??, ??." 5
        fi
        check "$what: the copy of the CP866 message keeps every En" $?
        [ "$cp" = 866 ] || continue
        keys q
        accept_header && wait_for "Internal Editor" 10 && keys Enter &&
            wait_re 'Edit [0-9]+,[0-9]+\.' 10
        keys Enter
        keys -l "${fmt_en[0]}"
        keys Enter
        keys -l "Наш ответ."
        keys Enter
        # The euro sign is refused on page 866, said so while its stand-in is typed.
        keys -l "Цена 5 €."
        wait_for "U+20AC cannot be written in code page 866: \"EUR\" written instead" 5
        check "$what: typing the euro sign says so on the status line" $?
        keys Enter
        keys M-s
        wait_for "Yes, it's great stuff" 10 && keys Enter
        wait_for "Delete Original?" 10 && keys n
        wait_gone "Delete Original?" 10
        keys Right
        wait_for "Наш ответ." 10 && wait_for "Цена 5 EUR." 5 &&
            [ "$(screen | grep -cxF -- "${fmt_en[0]}")" -ge 1 ]
        check "$what: a quote-reply typed with lines beginning with En reads back whole" $?
    done
    fmt_frame "code page $cp"
}
# The forward's text passes through the external editor's file as well.
fmt_run 866 internal
fmt_run 437 external

# The frames on the pages that lack the mixed single and double lines.
for cp in 850 852; do
    fmt_make_source "$tmp/frames$cp/src"
    fmt_cfg "$cp" "$tmp/frames$cp"
    start_program 100 30 -ESRC
    wait_for " Subj : Latin" 20
    # Signs the page lacks show as typing would store them.
    keys Right Right Right
    wait_for " Subj : Signs" 10 && wait_for '"Preis" 5 EUR -- teuer.' 5
    check "code page $cp: a UTF-8 text shows stand-ins for the signs the page lacks" $?
    fmt_frame "code page $cp"
done

# The demo, made on one code page and started on another, shows its CP866
# message right: it names no tables of a page of its own.
python3 "$src/tests/fixtures/demo/make_demo.py" "$tmp/demo" >/dev/null
cfg_file="$tmp/demo/vireon.cfg"
VIREON_CODEPAGE=866 start_program 100 30 -ECHARSETS
wait_for " Subj : A Latin-1 text" 20 && keys Right Right && wait_for "Привет! (shows right" 10
check "the demo made on code page 437 and started on 866 shows its CP866 message" $?
fmt_frame "the demo on code page 866"

# A terminal in the C locale shows ASCII: a letter without a one-letter
# stand-in is '?', never another letter.
fmt_make_source "$tmp/ascii/src"
fmt_cfg 437 "$tmp/ascii"
LC_ALL=C start_program 100 30 -ESRC
wait_for " Subj : Latin" 20
wait_for "Gru?e aus Koln, ?r?." 5
check "C locale: LATIN-1 letters show as their stand-ins or '?'" $?
fmt_frame "C locale" "[+][=-]+ Quit Vireon[?] [=-]+[+]"
exit $fail
