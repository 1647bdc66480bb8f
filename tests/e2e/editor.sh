#!/usr/bin/env bash
# The internal editor in a terminal: a new message in a *.MSG echo area, a
# paragraph typed past the margin wrapped at word ends, a letter of the code
# page typed as UTF-8 and stored as its code-page byte (one the page lacks is
# refused with the bell), the text following a change of the terminal's
# width, the message saved through the save menu;
# then the text autosaved while typing is offered again after the terminal
# was closed in the middle of a message. The area's export character set is
# LATIN-1: the letters leave in it, with their CHRS line, in the base and in
# the packet crashmail exports.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
make_areas "EDITSAVEEVERY 1
XLATSOURCEDIR $src/xlat/cp437/
XLATLOCAL IBMPC
XLATTABLE IBMPC LATIN-1 latin1_out.chs
XLATEXPORT LATIN-1"
# The tosser sends TEST.ECHO on to 2:200/200.
sed -i '/^AREA "TEST.ECHO"/a EXPORT 2:200/200.0' "$tmp/toss/crashmail.prefs"

status() { screen_lines | tail -1; }
# The editor's rows: below the six header rows, above the status line.
text_rows() { screen_lines | sed -n '7,$p' | sed '$d'; }
widest_text() { text_rows | wc -L; }
# From the area list: the echo area, then a new message in it.
start_message() {
    keys Home
    keys -l TEST.ECHO
    keys Enter
    wait_for " Subj : Echo one" 20 || return 1
    new_message
}
# From the reader: a new message in its area.
new_message() {
    keys e
    accept_header || return 1
    wait_for "Internal Editor" 10 || return 1
    keys Enter
    wait_re 'Edit [0-9]+,1\.' 10
}

para='Typed in the terminal: this paragraph runs on past the right margin of the editor so that its words wrap onto the next lines and end with TYPEDEND.'
# The paragraph as the editor shows it: the lines joined again.
shown_para() {
    text_rows | awk '/^Typed in the terminal/ { on = 1 } on { print } on && /TYPEDEND\./ { exit }' |
        tr '\n' ' ' | sed 's/  */ /g; s/ *$//'
}
# Every line of the paragraph but the last takes words up to the width.
wrapped_at() {  # columns
    local lines n i cur next
    mapfile -t lines < <(text_rows | awk '/^Typed in the terminal/ { on = 1 } on { print } on && /TYPEDEND\./ { exit }')
    n=${#lines[@]}
    [ "$n" -ge 2 ] || return 1
    for ((i = 0; i + 1 < n; i++)); do
        cur=${lines[i]%% }
        next=$(awk '{ print $1 }' <<<"${lines[i + 1]}")
        [ ${#cur} -lt "$1" ] || return 1
        [ $((${#cur} + 1 + ${#next})) -ge "$1" ] || return 1
    done
}

start_program 80 24
wait_re ' Crash echo +[0-9]+ ' 20
check "area list" $?
start_message
rc=$?  # before the description runs its own commands
check "the internal editor opens on a new message: '$(status)'" $rc

keys -l "$para"
wait_for "TYPEDEND." 10
check "the typed paragraph is shown" $?
[ "$(shown_para)" = "$para" ]
rc=$?  # before the description runs its own commands
check "no word lost or cut: '$(shown_para)'" $rc
wait_until 5 wrapped_at 80
check "wrapped at word ends within 80 columns" $?

keys Enter
keys -l "Grüße: äöü"
wait_for "Grüße: äöü" 10
check "letters of the code page typed as UTF-8" $?
# The euro sign and a Cyrillic letter have no byte in code page 437: the
# euro sign's stand-in is typed, the letter is only named.
keys -l " x€Жy"
wait_for "Grüße: äöü xEURy" 10
check "characters the code page cannot show are not typed, a stand-in is" $?
keys -l "Ж"
wait_for "U+0416 cannot be written in code page 437" 10
check "and the status line names them" $?

tmux -L "$sock" resize-window -t t -x 60 -y 24
wait_until 10 wrapped_at 60
check "the paragraph wraps again at 60 columns" $?
[ "$(widest_text)" -le 60 ] && [ "$(shown_para)" = "$para" ]
rc=$?  # before the description runs its own commands
check "nothing wider than the screen, no word lost: '$(shown_para)'" $rc
tmux -L "$sock" resize-window -t t -x 80 -y 24

keys M-s
wait_for "Yes, it's great stuff" 10
check "leaving with Alt-S brings the save menu" $?
keys Enter
wait_for "Read All - Msg" 10
check "back in the reader after saving" $?
saved=$(grep -l "TYPEDEND" "$tmp/cfg/echo"/*.msg | head -1)
[ -n "$saved" ]
check "the message is stored in the area" $?
# The stored paragraph holds every word; the letters are code-page bytes.
words_ok=1
for w in $para; do grep -qF -- "$w" "$saved" || words_ok=0; done
[ "$words_ok" = 1 ]
check "every word of the paragraph is stored" $?
grep -q $'Gr\xFC\xDFe: \xE4\xF6\xFC' "$saved" && grep -qa $'\x01CHRS: LATIN-1 2' "$saved"
check "ü, ß, ä, ö typed in code page 437 are stored in the export set LATIN-1 with its CHRS line" $?

# ---- recovery ---------------------------------------------------------------------
new_message
check "a second message" $?
keys -l "Unfinished words that must come back"
wait_for "must come back" 10
# The save comes with a key once EDITSAVEEVERY has passed: End is pressed
# until the edit file carries the marker.
autosaved() {
    keys End
    edit_file=$(find "$tmp" -name vireon.msg | head -1)
    [ -n "$edit_file" ] && grep -qF "Unfinished Message" "$edit_file"
}
wait_until 10 autosaved
check "autosaved with the unfinished-message marker" $?
wait_until 10 grep -qF "must come back" "$edit_file"
check "the autosave holds the text" $?

# The terminal goes away in the middle of the message.
stop_program
start_program 80 24
wait_re ' Crash echo +[0-9]+ ' 20
check "started again" $?
# The reader opens on the first unread message now.
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : " 20 && keys e && accept_header && wait_for "Internal Editor" 10 && keys Enter
wait_for "Unfinished message found!" 20
check "the unfinished message is offered" $?
keys Space
wait_for "must come back" 10
check "and loaded into the editor" $?
keys M-s
wait_for "Yes, it's great stuff" 10 && keys Enter
wait_for "Read All - Msg" 10
check "saved" $?
grep -lq "must come back" "$tmp/cfg/echo"/*.msg
check "the recovered text is stored" $?

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15 && [ "$(cat "$tmp/rc")" = 4 ]
check "leaves with exit code 4: echomail was written" $?

# ---- what the tosser sends on ------------------------------------------------------
crash_scan
pkt=$(ls "$tmp/toss/out/"*.pkt 2>/dev/null | head -1)
[ -n "$pkt" ] && grep -qa $'Gr\xFC\xDFe: \xE4\xF6\xFC' "$pkt" && grep -qa $'\x01CHRS: LATIN-1 2' "$pkt"
check "crashmail's packet carries the letters in LATIN-1 with the CHRS line" $?
[ "$fail" = 0 ] && echo "editor: all passed"
exit $fail
