#!/usr/bin/env bash
# The message list and a menu over it follow a change of the terminal's size:
# the list is opened at 132x43, the quit question over it, then the window
# becomes 80x24 and 132x43 again. Each time the list's columns are laid out
# for the new width, the question stands once and whole inside the screen,
# the status line is on the last row and nothing of the size before is left.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
make_areas

resize_to() { tmux -L "$sock" resize-window -t t -x "$1" -y "$2"; }
rows_now() { screen | wc -l; }
row() { screen_lines | sed -n "$1p"; }
widest() { screen_lines | wc -L; }
count_of() { screen_lines | grep -cF -- "$1"; }

# The list's heading and first line for a width: titles at their columns
# (0-based), the addressee and subject of "Echo one" under theirs (its sender
# may lie under the question).
list_fits() {  # cols, rows, column of To, of Subj, of Written
    local cols=$1 rows=$2 to=$3 subj=$4 date=$5 head line
    [ "$(rows_now)" = "$rows" ] || return 1
    head=$(row 2)
    [ "${#head}" = "$cols" ] || return 1
    [ "${head:$to:2}" = "To" ] && [ "${head:$subj:4}" = "Subj" ] || return 1
    [ "${head:$date:7}" = "Written" ] || return 1
    line=$(line_with "Echo one")
    [ "${line:$to:3}" = "All" ] && [ "${line:$subj:8}" = "Echo one" ] || return 1
    row "$rows" | grep -qF "Lister - Msg 1 of 3 (2 left)" || return 1
    [ "$(count_of "Lister - Msg")" = 1 ] && [ "$(widest)" -le "$cols" ]
}
# The quit question once, whole: its title and both answers.
question_once() {
    [ "$(count_of "Quit Vireon?")" = 1 ] && [ "$(count_of "Yes Please.")" = 1 ] &&
        [ "$(count_of "No!")" = 1 ]
}

start_program 132 43
wait_re ' Crash echo +[0-9]+ ' 20
check "area list at 132x43" $?
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : Echo one" 20
check "reader opens Echo one" $?

keys M-l
wait_until 20 list_fits 132 43 45 82 121
check "message list at 132x43: the columns share the width beyond 80" $?

keys M-x
wait_for "Quit Vireon?" 10 && question_once
check "quit question over the list" $?

resize_to 80 24
wait_until 20 list_fits 80 24 28 48 69
check "list follows 132x43 -> 80x24 under the question" $?
question_once
check "question still shown once, inside the screen" $?

resize_to 132 43
wait_until 20 list_fits 132 43 45 82 121
check "list follows 80x24 -> 132x43" $?
question_once
check "question shown once after the second change" $?
! row 24 | grep -qF "Lister - Msg"
rc=$?  # before the description runs its own commands
check "nothing stale on the old bottom row: '$(row 24)'" $rc

keys n
wait_gone "Quit Vireon?" 10 && list_fits 132 43 45 82 121
check "No: the list goes on, laid out for 132x43" $?

keys Down Enter
wait_for " Subj : Echo two" 10
check "Enter in the list shows the message under the bar" $?

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15 && [ "$(cat "$tmp/rc")" = 0 ]
check "leaves with exit code 0" $?
[ "$fail" = 0 ] && echo "resize_lists: all passed"
exit $fail
