#!/usr/bin/env bash
# The reader in a terminal, on areas a real tosser filled and on a JAM area our
# driver wrote: the first unread message with its header rows and its body
# wrapped to the screen, control lines hidden and shown, stepping with Right
# and Left, Esc back to the area list, the last-read message kept for the next
# start, the start area named by "-E", exit code 0; at 80x24 and 200x60; and
# the bundled demo.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
# A local area with one text longer than the screen, for the scrolling keys.
make_areas 'AREADEF LONG.TEXTS "Long texts" 0 LOCAL JAM "'"$tmp"'/cfg/jam/long" 2:200/100'
seq -f 'Line %02g' 1 60 >"$tmp/long.txt"
"$(need_tool vrn_jamtool)" "$tmp/cfg/jam/long" 16 new "Long Writer" "All" "Sixty lines" \
    "$tmp/long.txt" >/dev/null || die "long message"

status() { screen_lines | tail -1; }
row() { screen_lines | sed -n "$1p"; }
# Body rows: below the six header rows, above the status line.
body() { screen_lines | sed -n '7,$p' | sed '$d' | sed 's/[│↑↓▒█░ ]*$//'; }
enter_area() {  # echo id, subject of the message it should open on
    keys Home
    keys -l "$1"
    keys Enter
    wait_for " Subj : $2" 20
}
quit_yes() {
    keys M-x
    wait_for "Quit Vireon?" 10 || return 1
    keys y
    wait_rc 15 && [ "$(cat "$tmp/rc")" = 0 ]
}
header_is() {  # description, row, extended regular expression
    local got
    got=$(row "$2")
    grep -qE -- "$3" <<<"$got"
    check "$1: '$got'" $?
}

# ---- echomail tossed into *.MSG, 80x24 ------------------------------------------
start_program 80 24
wait_for "Crash echo" 20
check "area list first" $?
enter_area TEST.ECHO "Echo one"
check "Enter opens the first unread message, not the tosser's high-water message" $?
d1=$(date_of "Echo one")
header_is "area line" 1 '^─ Crash echo \(2:200/100[^)]*\) ─+ TEST\.ECHO( \(TEST\.ECHO\))? ─$'
header_is "message line: position of count" 2 '^ Msg [ ◄]:[ ►](1 of 3|#[0-9]+ \[3\])( |$)'
header_is "sender, address and written date" 3 "^ From : Carol Echo +2:200/200(\\.0)?(@[a-z]+)? +${d1}\$"
header_is "addressee" 4 '^ To   : All( |$)'
header_is "subject" 5 '^ Subj : Echo one$'
header_is "closing line with the text size" 6 '^─[0-9]+─+$'
# The long paragraph is wrapped at word ends within the screen and reads whole.
text=$(body)
want='This paragraph is one long line that has to be wrapped at the screen width by the reader so that no word is cut off at the right edge of the terminal window, and it ends here with WRAPEND.'
para=$(sed -n '/^This paragraph/,/WRAPEND\.$/p' <<<"$text")
[ "$(echo "$para" | wc -l)" -ge 2 ] && [ "$(echo "$para" | tr '\n' ' ' | sed 's/ *$//; s/  */ /g')" = "$want" ]
check "long line wrapped at word ends, nothing lost" $?
awk '{ if (length($0) > 80) exit 1 }' <<<"$text"
check "no body line wider than the screen" $?
grep -qx 'First echo message.' <<<"$text" && grep -qx 'Bye.' <<<"$text"
check "other body lines as written" $?
grep -qE "^ \\* Origin: Carol's origin \\(2:200/200(\\.0)?\\)" <<<"$text" && grep -q '^--- ' <<<"$text"
check "tearline and origin shown" $?
wait_re 'Read All - Msg 1 of 3 \(2 left\) \[T?[a-z]?\]' 5
check "status line: position and what is left" $?

# Control lines: hidden, shown with k, hidden again.
kludges='MSGID: 2:200/200|PATH: 200/100'
! body | grep -qE "$kludges"
check "control lines hidden at first" $?
keys k
wait_re 'PATH: 200/100' 5 && body | grep -q 'MSGID: 2:200/200'
check "k shows the MSGID and PATH lines" $?
wait_re '\(2 left\) \[KT?[a-z]?\]' 5
check "status line flags the control lines" $?
header_is "header unchanged by the toggle" 5 '^ Subj : Echo one$'
keys k
wait_gone 'PATH: 200/100' 5 && ! body | grep -qE "$kludges"
check "k again hides them" $?

# Stepping through the area.
steps=(
    "Right|Echo two|Dave Writer|2 of 3 (1 left)"
    "Right|Echo three|Eve Third|3 of 3 (0 left)"
    "Left|Echo two|Dave Writer|2 of 3 (1 left)"
)
for s in "${steps[@]}"; do
    IFS='|' read -r key subj from pos <<<"$s"
    keys "$key"
    wait_for " Subj : $subj" 10 && wait_for "Msg $pos" 5
    check "$key shows $subj at $pos" $?
    header_is "$subj: sender" 3 "^ From : $from +2:200/200(\\.0)?(@[a-z]+)? +$(date_of "$subj")\$"
done
header_is "a message to the user" 4 '^ To   : Joe Sysop( |$)'

# Esc goes back to the area list, which has counted what was read.
keys Escape
wait_for "Crash echo" 10 && wait_gone " Subj : " 5
check "Esc back to the area list" $?
wait_re 'Crash echo +3.? +1[ *]' 5
rc=$?; check "one message left unread after the second: $(line_with 'Crash echo')" $rc
quit_yes
check "exit code 0 after reading" $?

# The next start opens the area after the message last read.
start_program 80 24
wait_for "Crash echo" 20
enter_area TEST.ECHO "Echo three"
check "next start opens at the next message" $?
quit_yes
check "Alt-X and yes in the reader: exit code 0" $?

# ---- JAM area: reply links; netmail: addresses and attributes ------------------
start_program 80 24
wait_for "Jam echo" 20
enter_area JAM.ECHO "Jam first"
check "JAM area opens at its first message" $?
header_is "JAM area line" 1 '^─ Jam echo \(2:200/100[^)]*\) ─+ JAM\.ECHO ─$'
header_is "the first reply is linked" 2 '^ Msg [ ◄]:[ ►](1 of 3 \+2|#1 \[3\] \+2)( |$)'
header_is "JAM sender with address and date" 3 '^ From : Frank Jam +2:5020/1 +14 Nov 23  22:13:20$'
keys Right
wait_for " Subj : Re: Jam first" 10
header_is "the reply links back" 2 '^ Msg [ ◄]:[ ►](2 of 3 -1|#2 \[3\] -1)( |$)'
header_is "reply addressee" 4 '^ To   : Frank Jam( |$)'
grep -qx 'An answer to the first one.' <<<"$(body)"
check "JAM body" $?
keys Escape
wait_for "Crash netmail" 10
enter_area NETMAIL "Netmail one"
check "netmail area opens at its first message" $?
header_is "netmail sender with point address" 3 "^ From : Alice Sender +2:200/200\\.5(@[a-z]+)? +$(date_of "Netmail one")\$"
header_is "netmail addressee with address" 4 '^ To   : Joe Sysop +2:200/100(\.0)?(@[a-z]+)?( |$)'
header_is "netmail attributes" 2 'Pvt'
keys k
wait_for 'INTL 2:200/100 2:200/200' 5 && body | grep -q 'FMPT 5'
check "netmail control lines shown with k" $?
keys k
quit_yes
check "exit code 0 from the netmail area" $?

# ---- a text longer than the window: the scrolling keys ---------------------------
# 17 body rows at 80x24; a page keeps one line of the one before.
start_program 80 24
wait_for "Long texts" 20
enter_area LONG.TEXTS "Sixty lines"
check "long text opens" $?
scrolls=(
    "|Line 01|Line 17"
    "NPage|Line 17|Line 33"
    "Down|Line 18|Line 34"
    "Up|Line 17|Line 33"
    "PPage|Line 01|Line 17"
    "End|Line 44|Line 60"
    "Home|Line 01|Line 17"
)
for sc in "${scrolls[@]}"; do
    IFS='|' read -r key top bottom <<<"$sc"
    [ -n "$key" ] && keys "$key"
    shows() {
        b=$(body | grep -v '^$')
        { [ -z "$top" ] || [ "$(head -1 <<<"$b")" = "$top" ]; } && [ "$(tail -1 <<<"$b")" = "$bottom" ]
    }
    wait_until 5 shows
    rc=$?
    b=$(body | grep -v '^$')
    check "${key:-start}: $top to $bottom shown ($(head -1 <<<"$b") to $(tail -1 <<<"$b"))" $rc
done
quit_yes
check "exit code 0 after scrolling" $?

# ---- "-E" names the start area -------------------------------------------------
# The JAM area was left on its second message.
start_program 80 24 -EJAM.ECHO
wait_for " Subj : Jam third" 20 && wait_for "JAM.ECHO" 5
check "-E opens the named area at once, after its last-read message" $?
quit_yes
check "exit code 0 after -E" $?
start_program 80 24 -ENO.SUCH.ECHO
wait_for "Crash echo" 20 && ! screen | grep -qF " Subj : "
check "-E with an unknown echo id: the area list" $?
quit_yes
check "exit code 0 after an unknown -E" $?

# A separator is no area to read: the area list comes, the program goes on.
start_program 80 24 -ENETHEAD
wait_for "Crash echo" 20
check "-E naming a separator: the area list" $?
quit_yes
check "exit code 0 after -E naming a separator" $?

# ---- 200x60: the same message fills the wider screen ----------------------------
start_program 200 60
wait_for "Crash echo" 20
enter_area TEST.ECHO "Echo"
keys '<'
wait_for " Subj : Echo one" 10
check "first message at 200x60" $?
header_is "area line over the full width" 1 '^─ Crash echo .{150,} TEST\.ECHO( \(TEST\.ECHO\))? ─$'
grep -qx "$want" <<<"$(body)"
check "the long paragraph fits on one line" $?
quit_yes
check "exit code 0 at 200x60" $?

# ---- the bundled demo: a first-time user reads the welcome message ---------------
python3 "$src/tests/fixtures/demo/make_demo.py" "$tmp/demo" >/dev/null
cfg_file="$tmp/demo/vireon.cfg" start_program 80 24
wait_for "Netmail" 20
keys Enter
wait_for " Subj : Welcome" 20
check "demo: Enter opens the welcome message" $?
keys Right
wait_for " Subj : Re: Welcome" 10
check "demo: Right steps to the next message" $?
keys Escape
wait_for "DEMO.ECHO" 10
quit_yes
check "demo: Alt-X and yes end with exit code 0" $?

[ "$fail" = 0 ] && echo "reader: all passed"
exit $fail
