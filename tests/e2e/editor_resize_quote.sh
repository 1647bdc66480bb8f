#!/usr/bin/env bash
# A quote-reply in the internal editor while the terminal is made narrower and
# wide again: the quoted lines and the origin line are shown cut at the edge
# and stored exactly as they were, none split and none added.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
make_areas
echo_dir=$tmp/cfg/echo

# The editor's rows: below the six header rows, above the status line.
text_rows() { screen_lines | sed -n '7,$p' | sed '$d'; }
quoted_rows() { text_rows | grep -E '^ *[A-Z]{1,3}>' | sed 's/[[:space:]]*$//'; }
newest() { "$msgtool" list "$echo_dir" | sort -n | tail -1; }

start_program 80 24
wait_re ' Crash echo +[0-9]+ ' 20 || die "area list"
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : Echo one" 20 || die "TEST.ECHO"
before=$(newest)

keys q
accept_header && wait_for "Internal Editor" 10 && keys Enter
wait_re 'Edit [0-9]+,[0-9]+\.' 10
check "the quote-reply is in the internal editor" $?
wait_for "WRAPEND" 10
quoted=$(quoted_rows)
[ "$(wc -l <<<"$quoted")" -ge 3 ]
rc=$?; check "quoted lines on the screen: $(wc -l <<<"$quoted")" $rc
longest=$(wc -L <<<"$quoted")

# tmux cuts its copy of the screen at once; the program's status line, with
# its clock at the right edge, shows that the program itself has laid out anew.
clock_at_edge() { screen_lines | tail -1 | sed 's/ *$//' | grep -qE "$1[0-9]{2}:[0-9]{2}:[0-9]{2}\$"; }
tmux -L "$sock" resize-window -t t -x 40 -y 24
wait_until 10 eval '[ "$(screen_lines | wc -L)" -le 40 ] && clock_at_edge ""'
check "the editor is laid out at 40 columns" $?
[ "$(quoted_rows | wc -l)" = "$(wc -l <<<"$quoted")" ] && [ "$longest" -gt 40 ]
check "as many quoted lines at 40 columns, the longer ones cut at the edge" $?
tmux -L "$sock" resize-window -t t -x 80 -y 24
wait_until 10 eval 'clock_at_edge "^.{41,}" && [ "$(quoted_rows)" = "$quoted" ]'
check "back at 80 columns the quoted lines are as they were" $?

# The answer goes on a line of its own below the greeting line.
keys C-Home
keys End
keys Enter
keys -l "My answer below the quote."
wait_for "My answer below the quote." 10
keys M-s
wait_for "Yes, it's great stuff" 10 && keys Enter
wait_for "Read All - Msg" 10
check "the reply is saved" $?
n=$(newest)
[ -n "$n" ] && [ "$n" != "$before" ]
check "a new message is stored" $?
stored=$("$msgtool" dump "$echo_dir" "$n" | grep -E '^ *[A-Z]{1,3}>' | sed 's/[[:space:]]*$//')
[ "$stored" = "$quoted" ]
check "the stored quoted lines are the ones quoted" $?
"$msgtool" dump "$echo_dir" "$n" | grep -qx ' \* Origin: Test point of Joe (2:200/100)'
check "the origin line is stored whole" $?
[ "$fail" = 0 ] || diff <(echo "$quoted") <(echo "$stored") | sed 's/^/    /'

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15
[ "$fail" = 0 ] && echo "editor_resize_quote: all passed"
exit $fail
