#!/usr/bin/env bash
# The area selection screen in a terminal, on areas a real tosser filled: the
# counts of the start-up scan, separators, the columns and their marks, moving
# the bar by keys and by typing, the scan, heat, zap and catch-up questions,
# marking, choosing an area, beeps, and leaving with exit code 0; a list longer
# than the screen; at 80x24 and 200x60.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
make_areas "PERSONALSTARTSCAN STARTUP
PERSCAN *
MSGHIGHWATER 1"
c="$tmp/cfg"

status() { screen_lines | tail -1; }
# The echo id the status line names: the area under the bar.
on_area() { status | sed -n 's/^.*│ \([^ :]*\): .*$/\1/p'; }
is_on() { [ "$(on_area)" = "$1" ]; }
wait_on() { wait_until "$2" is_on "$1"; }  # echo id, seconds
# The header line: the title, then the search text.
title_line() { screen_lines | sed -n 1p; }
title_is() {
    local l
    l=$(title_line)
    [ "$l" = "$title$1" ] || [ "$l" = "$title ${1}" ]
}
wait_title() { wait_until "$2" title_is "$1"; }  # search text, seconds (the title's closing blank is cut with the empty text)
# Row of an area: number, mark, description, counts, echo id.
row() { line_with " $1" | sed 's/^│//; s/[│↑↓ ]*$//'; }
quit_yes() {
    keys M-x
    wait_for "Quit Vireon?" 10 || return 1
    keys y
    wait_rc 15 && [ "$(cat "$tmp/rc")" = 0 ]
}

# ---- 80x24, after the start-up scan -------------------------------------------
start_program 80 24
wait_for "Crash echo" 20
check "area list shown" $?
title=$(title_line)
wait_re 'Crash netmail +[0-9]' 20
check "start-up scan fills in the counts" $?
head=$(screen_lines | sed -n 2p)
grep -qE '^┌─Area─Description─+Msgs─+New──EchoID─+┐$' <<<"$head"
check "column headings in the frame: $head" $?
# Separators are headings without numbers; areas are numbered 1, 2, 3 in list order.
list=$(screen_lines | sed -n '3,8p' | sed 's/[ ↑↓]*$//')
expected="│──────Netmail areas─*
│   1[ ►] Crash netmail .*NETMAIL
│──────Echomail areas─*
│   2[ ►] Jam echo .*JAM.ECHO
│   3[ ►] Crash echo .*TEST.ECHO"
ok=0
while IFS= read -r re; do
    IFS= read -r got <&3 || { ok=1; break; }
    grep -qE "^${re}$" <<<"$got" || { echo "  line '$got' !~ '$re'"; ok=1; }
done <<<"$expected" 3<<<"$list"
check "separators and numbered areas in list order" $ok
# Counts of the tossed and written messages: all unread, personal mail marked "+".
table=(
    "Crash netmail|2|+|2"
    "Jam echo|3| |3"
    "Crash echo|3|+|3"
)
for t in "${table[@]}"; do
    IFS='|' read -r desc msgs pm new <<<"$t"
    r=$(row "$desc")
    grep -qE -- "${desc} +${msgs}[${pm}] +${new}[ *] " <<<"$r "
    check "$desc: $msgs msgs, personal '$pm', $new new: '$r'" $?
done
wait_re 'NETMAIL: 2 msgs, 2 unread, [0-9]+ personal' 5
rc=$?; check "status line sums up the area under the bar: $(status)" $rc

# Movement keys pass over the separators: the bar never rests on a heading.
moves=(
    "Home|Up|NETMAIL"
    "Home|Down|JAM.ECHO"
    "End|Up|JAM.ECHO"
    "End|PPage|NETMAIL"
    "Home|NPage|TEST.ECHO"
)
for m in "${moves[@]}"; do
    IFS='|' read -r first then want <<<"$m"
    keys "$first" "$then"
    wait_on "$want" 5
    rc=$?; check "$first then $then: bar on $want (on $(on_area))" $rc
done

# Typing moves the bar: numbers, echo-id beginnings, then any part of the echo id.
# Backspace back to an empty text sorts the list as configured again.
typing=(
    "Home|NETMAIL|3|TEST.ECHO"
    "End|TEST.ECHO|2|JAM.ECHO"
    "End|TEST.ECHO|1|NETMAIL"
    "Home|NETMAIL|9|NETMAIL"
    "Home|NETMAIL|jam|JAM.ECHO"
    "Home|NETMAIL|te|TEST.ECHO"
    "Home|NETMAIL|st.e|TEST.ECHO"
    "End|TEST.ECHO|mail|NETMAIL"
)
for t in "${typing[@]}"; do
    IFS='|' read -r from from_id typed want <<<"$t"
    keys "$from"
    wait_on "$from_id" 5 || { check "$from before '$typed'" 1; continue; }
    keys -l "$typed"
    wait_title "${typed^^}" 5
    check "'$typed' shown as the search text after the title" $?
    wait_on "$want" 5
    rc=$?; check "'$typed' puts the bar on $want (on $(on_area))" $rc
    for ((i = 0; i < ${#typed}; i++)); do keys BSpace; done
    wait_title "" 5 && screen_lines | sed -n 3p | grep -q '^│─*Netmail areas' 
    check "'$typed' erased: list in configured order again" $?
done
n=$(bell_count)
keys Home BSpace
# A "9" names no area and leaves the bar where it is: once its search text
# shows, the Backspace before it was handled.
keys -l 9
wait_title 9 5 && [ "$(on_area)" = NETMAIL ] && [ "$(bell_count)" = "$n" ]
check "Backspace on an empty search text: no move, no beep" $?
keys BSpace
wait_title "" 5 || die "the search text erased"

# An unbound key beeps and leaves the screen as it was.
before=$(screen_lines | sed -n '1,8p')
n=$(bell_count)
keys C-e
wait_bell "$n" 5
check "unbound key beeps" $?
[ "$(screen_lines | sed -n '1,8p')" = "$before" ] && [ "$(on_area)" = NETMAIL ]
check "screen unchanged after the beep" $?

# Marking: column M shows the current mark set, which the start-up scan filled
# with the areas that have new mail; Alt-T flips the mark and moves the bar on.
marked() { row "$1" | grep -qE '^ *[0-9]+►'; }
marked "Crash netmail" && marked "Jam echo" && marked "Crash echo"
check "areas with new mail start marked" $?
keys Home
wait_on NETMAIL 5
keys M-t
wait_on JAM.ECHO 5
check "toggling the mark moves the bar down" $?
not_marked() { ! marked "$1"; }
wait_until 5 not_marked "Crash netmail"
! marked "Crash netmail" && marked "Jam echo"
check "the mark goes from the toggled area only" $?
keys Home M-t
wait_until 5 marked "Crash netmail"
marked "Crash netmail"
check "toggled again: the mark is back" $?

# A personal-mail scan of all areas reports what it found until a key comes.
keys M-p
wait_for " Scan PM " 10 && keys a
wait_for " Found 3 personal mails in 2 areas " 10
check "personal-mail scan reports 3 in 2 areas" $?
keys x
wait_gone " Found 3 personal" 10
check "a key closes the report" $?
# The status line counts the personal mail of the area under the bar.
keys Home
wait_re 'NETMAIL: 2 msgs, [0-9]+ unread, 2 personal' 10
check "the status line counts the netmail area's own personal mail" $?
keys Down Down
wait_re 'TEST\.ECHO: 3 msgs, [0-9]+ unread, 1 personal' 10
check "and the echo area's" $?

# The exit question: No stays, Esc is No, Yes ends with exit code 0.
keys M-x
wait_for "Quit Vireon?" 10
check "Alt-X asks whether to quit" $?
keys n
wait_gone "Quit Vireon?" 5 && [ ! -s "$tmp/rc" ] && wait_for "Crash echo" 5
check "No keeps the area list" $?
keys Escape
wait_for "Quit Vireon?" 10
check "Esc asks too" $?
keys Escape
wait_gone "Quit Vireon?" 5 && [ ! -s "$tmp/rc" ]
check "Esc in the question is No" $?
quit_yes
check "Yes ends with exit code 0" $?

# Enter on an area hands it to the reader; Esc there comes back.
start_program 80 24
wait_for "Crash echo" 20 && wait_re 'Crash netmail +[0-9]' 20
keys Home 3 Enter
wait_for " Subj : Echo two" 20 && wait_for "Read Marked - Msg 1 of 1" 5
check "Enter on an area opens it in the reader, on its personal message" $?
keys Escape
wait_for "Crash echo" 10 && wait_gone " Subj : " 5
check "Esc in the reader comes back to the list" $?

# Mail that arrives while the list is shown: scanning the current area counts
# it there only; scanning all areas counts the rest.
ask() {  # key, title, answer
    keys "$1"
    wait_for "$2" 10 || return 1
    keys "$3"
    wait_gone "$2" 10
}
printf 'Late news.\n' >"$tmp/late.txt"
crash_write "$tmp/late.txt" FROMNAME "Late Poster" FROMADDR 2:200/200 TONAME "All" \
    SUBJECT "Echo four" AREA TEST.ECHO ORIGIN "Late origin"
crash_write "$tmp/late.txt" FROMNAME "Late Poster" FROMADDR 2:200/200.5 TONAME "Joe Sysop" \
    TOADDR 2:200/100 SUBJECT "Netmail three"
crash_toss
keys Home 3
wait_on TEST.ECHO 5
ask M-s " Scan Areas " c
check "scan question answered Current" $?
wait_re 'Crash echo +4' 10
rc=$?; check "scanning the current area counts the new message: '$(row "Crash echo")'" $rc
grep -qE 'Crash netmail +2' <<<"$(row "Crash netmail")"
rc=$?; check "other areas keep their counts: '$(row "Crash netmail")'" $rc
ask M-s " Scan Areas " a
check "scan question answered All" $?
wait_re 'Crash netmail +3' 10
rc=$?; check "Scan All counts the other new message: '$(row "Crash netmail")'" $rc
ask M-s " Scan Areas " Escape
check "Esc leaves the scan question" $?

# Zap and heat set the high-water mark of the current area only.
crash_scan
[ "$(highwater "$c/echo")" = 5 ]
check "tosser's high-water mark is 5" $?
keys Home 3
wait_on TEST.ECHO 5
ask M-z " Zap Areas " c
check "zap question answered Current" $?
hw_is() { [ "$(highwater "$c/echo")" = "$1" ]; }
hw_not() { ! hw_is "$1"; }
wait_until 5 hw_not 5
hw=$(highwater "$c/echo")
[ "$hw" -le 2 ] && [ "$(highwater "$c/net" 2>/dev/null)" = "" ]
check "zap sets the mark to the lowest message ($hw)" $?
ask M-h " Heat Areas " c
check "heat question answered Current" $?
wait_until 5 hw_is 5
[ "$(highwater "$c/echo")" = 5 ]
check "heat sets it to the highest message" $?
ask M-h " Heat Areas " n
check "No Heat leaves the question" $?

# Catch-up: the current area has nothing new afterwards, the others keep theirs.
keys Home 2
wait_on JAM.ECHO 5
ask M-c " Catch-Up Areas " c
check "catch-up question answered Current" $?
wait_re 'Jam echo +3 +0[ *]' 10
rc=$?; check "catch-up leaves no new message: '$(row "Jam echo")'" $rc
grep -qE 'Crash netmail +3.? +3' <<<"$(row "Crash netmail")"
rc=$?; check "other areas keep their new messages: '$(row "Crash netmail")'" $rc
quit_yes
check "exit code 0" $?

# ---- a list longer than the screen ------------------------------------------------
# Sixty empty areas in columns of their own: the page follows the bar wherever
# typing or a key puts it.
{
    echo "USERNAME Joe Sysop"
    echo "ADDRESS 2:200/100"
    echo "AREAORDER O"
    echo "AREACOLUMNS A5M E D"
    for ((n = 1; n <= 60; n++)); do
        mkdir -p "$tmp/long/$n"
        printf 'AREADEF AREA%02d "Area %02d" 0 ECHO FTS1 "%s" 2:200/100\n' "$n" "$n" "$tmp/long/$n"
    done
} >"$tmp/long.cfg"
cfg_file="$tmp/long.cfg" start_program 80 24
wait_for "Area 01" 20
check "long list shown" $?
# Number 5 wide, mark, echo id as wide as the longest, description.
grep -qxE '│    1[ ►] AREA01 Area 01 *↑?' <<<"$(screen_lines)"
rc=$?; check "configured columns and widths: '$(screen_lines | sed -n 3p)'" $rc
long=(
    "45|AREA45|Area 45|Area 01"
    "7|AREA07|Area 07|Area 45"
    "area6|AREA60|Area 60|Area 07"
)
for l in "${long[@]}"; do
    IFS='|' read -r typed want shown gone <<<"$l"
    keys Home
    wait_on AREA01 5
    keys -l "$typed"
    wait_on "$want" 5 && wait_for "$shown" 5 && ! screen | grep -qF "$gone"
    rc=$?; check "'$typed' brings $want onto the page (on $(on_area))" $rc
    for ((i = 0; i < ${#typed}; i++)); do keys BSpace; done
done
keys End
wait_on AREA60 5 && wait_for "Area 60" 5 && ! screen | grep -qF "Area 01"
check "End shows the last page" $?
keys Home
wait_on AREA01 5 && wait_for "Area 01" 5 && ! screen | grep -qF "Area 60"
check "Home shows the first page" $?
quit_yes
check "exit code 0 after the long list" $?

# ---- areas a new-mail list names ----------------------------------------------------
# Marked from the list at start-up, they come first in an order that ranks by marks.
{
    echo "USERNAME Joe Sysop"
    echo "ADDRESS 2:200/100"
    echo "AREAORDER MO"
    echo "AREACOLUMNS A5M E D"
    echo "SEMAPHORE NEWMAILLIST $tmp/newmail.lst"
    for ((n = 1; n <= 3; n++)); do
        mkdir -p "$tmp/listed/$n"
        printf 'AREADEF LISTED%d "Listed %d" 0 ECHO FTS1 "%s" 2:200/100\n' "$n" "$n" "$tmp/listed/$n"
    done
} >"$tmp/listed.cfg"
echo "listed3" >"$tmp/newmail.lst"
cfg_file="$tmp/listed.cfg" start_program 80 24
wait_for "Listed 1" 20
check "list with a new-mail list shown" $?
order=$(screen_lines | sed -n '3,5p' | grep -oE 'LISTED[0-9]' | tr '\n' ' ')
[ "$order" = "LISTED3 LISTED1 LISTED2 " ]
check "the listed area first, then the others by number: '$order'" $?
quit_yes
check "exit code 0 after the listed areas" $?

# ---- 200x60 -------------------------------------------------------------------
start_program 200 60
wait_for "Crash echo" 20 && wait_re 'Crash netmail +[0-9]' 20
check "area list at 200x60" $?
head=$(screen_lines | sed -n 2p)
[ "${#head}" = 200 ] && grep -qE '^┌─Area─Description─+Msgs─+New──EchoID─+┐$' <<<"$head"
check "frame and headings over the full width (${#head})" $?
bottom=$(screen_lines | sed -n 59p)
[ "${#bottom}" = 200 ] && grep -qE '^└─+┘$' <<<"$bottom"
check "frame down to the row above the status line" $?
# One capture for both: the clock on the status line may tick between two.
wait_re 'NETMAIL: 3 msgs' 5 && shot=$(screen_lines) && [ "$(sed -n 60p <<<"$shot")" = "$(tail -1 <<<"$shot")" ] &&
    grep -q 'NETMAIL: 3 msgs' <<<"$(sed -n 60p <<<"$shot")"
check "status line on row 60" $?
r=$(row "Crash echo")
grep -qE '3[ ►] Crash echo {100,}.*TEST.ECHO' <<<"$r"
check "description column widened: '$r'" $?
keys 2
wait_on JAM.ECHO 5
check "typing a number moves the bar at 200x60" $?
quit_yes
check "exit code 0 at 200x60" $?

[ "$fail" = 0 ] && echo "area screen: all passed"
exit $fail
