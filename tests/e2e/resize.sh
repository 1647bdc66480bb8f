#!/usr/bin/env bash
# A change of the terminal's size while the area list and while the reader is
# up: 200x60, then 80x24, then 132x43. Each time the screen is laid out again
# at the new size: the list's frame and count columns within the width, the
# reader's header rows with the date, the body wrapped to the width, the
# status line on the last row and nothing left over from the size before.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
make_areas

resize_to() { tmux -L "$sock" resize-window -t t -x "$1" -y "$2"; }
rows_now() { screen | wc -l; }
last_row() { screen_lines | tail -1; }
row() { screen_lines | sed -n "$1p"; }
# No row wider than the screen, and only the last row carries the status text.
widest() { screen_lines | wc -L; }
status_once() {  # text of the status line
    [ "$(screen_lines | grep -cF -- "$1")" = 1 ] && last_row | grep -qF -- "$1"
}

# The area list laid out for cols x rows: frame heading ending at the right
# edge, a list row with its counts and echo id, the status line last.
list_fits() {  # cols, rows
    local cols=$1 rows=$2 head line
    [ "$(rows_now)" = "$rows" ] || return 1
    head=$(row 2)
    grep -qE '^┌─Area─Description─+Msgs─+New──EchoID─+┐$' <<<"$head" || return 1
    [ "${#head}" = "$cols" ] || return 1
    line=$(screen_lines | grep -F ' Crash echo ' | head -1)
    grep -qE ' Crash echo +[0-9]+ +[0-9]+ +TEST\.ECHO' <<<"$line" || return 1
    status_once "TEST.ECHO: " || status_once "NETMAIL: " || status_once "JAM.ECHO: " || return 1
    [ "$(widest)" -le "$cols" ]
}

# ---- the area list ----------------------------------------------------------------
start_program 200 60
wait_re ' Crash echo +[0-9]+ ' 20
check "area list at 200x60" $?
wait_until 20 list_fits 200 60
check "area list laid out for 200x60" $?

resize_to 80 24
wait_until 20 list_fits 80 24
check "area list follows 200x60 -> 80x24: heading, counts, status line on row 24" $?

resize_to 132 43
wait_until 20 list_fits 132 43
check "area list follows 80x24 -> 132x43" $?
# The status line of 80x24 stood on row 24, now in the middle of the list.
! row 24 | grep -qE '(NETMAIL|ECHO): [0-9]+ msg'
rc=$?  # before the description runs its own commands
check "nothing stale on the old bottom row: '$(row 24)'" $rc

# ---- the reader -------------------------------------------------------------------
resize_to 200 60
wait_until 20 list_fits 200 60
check "area list back at 200x60" $?
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : Echo one" 20
check "reader opens Echo one" $?
d1=$(date_of "Echo one")
want='This paragraph is one long line that has to be wrapped at the screen width by the reader so that no word is cut off at the right edge of the terminal window, and it ends here with WRAPEND.'

# The reader laid out for cols x rows: six header rows, the date at the right
# edge, the body wrapped at word ends within the width, the status line last.
reader_fits() {  # cols, rows
    local cols=$1 rows=$2 text para
    [ "$(rows_now)" = "$rows" ] || return 1
    row 1 | grep -qE '^─ Crash echo \(2:200/100[^)]*\) ─+ TEST\.ECHO( \(TEST\.ECHO\))? ─$' || return 1
    [ "$(row 1 | wc -m)" -eq $((cols + 1)) ] || return 1
    row 3 | grep -qE "^ From : Carol Echo +2:200/200(\\.0)?(@[a-z]+)? +${d1}\$" || return 1
    # The date stands in the last columns: it ends within a blank of the edge.
    local n
    n=$(row 3 | wc -m)
    [ "$n" -ge "$cols" ] && [ "$n" -le $((cols + 1)) ] || return 1
    row 5 | grep -qE '^ Subj : Echo one$' || return 1
    row 6 | grep -qE '^─[0-9]+─+$' || return 1
    text=$(screen_lines | sed -n "7,$((rows - 1))p" | sed 's/[│↑↓▒█░ ]*$//')
    para=$(awk '/^This paragraph/ { on = 1 } on { print } on && /WRAPEND\.$/ { exit }' <<<"$text")
    [ "$(echo "$para" | tr '\n' ' ' | sed 's/ *$//; s/  */ /g')" = "$want" ] || return 1
    # Wrapped to this width: the first line takes words up to the edge.
    local first next
    first=$(head -1 <<<"$para")
    next=$(sed -n 2p <<<"$para" | awk '{ print $1 }')
    [ -z "$next" ] || [ $((${#first} + 1 + ${#next})) -gt $((cols - 1)) ] || return 1
    status_once "Read All - Msg 1 of 3" || return 1
    [ "$(widest)" -le "$cols" ]
}

wait_until 20 reader_fits 200 60
check "reader laid out for 200x60" $?
resize_to 80 24
wait_until 20 reader_fits 80 24
check "reader follows 200x60 -> 80x24: header with the date, body wrapped, status on row 24" $?
resize_to 132 43
wait_until 20 reader_fits 132 43
check "reader follows 80x24 -> 132x43" $?
! row 24 | grep -qF "Read All - Msg"
rc=$?  # before the description runs its own commands
check "nothing stale on the old bottom row: '$(row 24)'" $rc

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15 && [ "$(cat "$tmp/rc")" = 0 ]
check "leaves with exit code 0" $?
[ "$fail" = 0 ] && echo "resize: all passed"
exit $fail
