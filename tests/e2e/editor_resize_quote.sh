#!/usr/bin/env bash
# A quote-reply in the internal editor while the terminal is made narrower and
# wide again: the quoted lines and the origin line are shown cut at the edge
# and stored exactly as they were quoted, none split and none added, whatever
# the width was while the user typed, saved or went back to writing; only the
# user's own paragraph wraps, and it is stored as one line.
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
# tmux cuts its copy of the screen at once; the program's status line, with
# its clock at the right edge, shows that the program itself has laid out anew.
clock_at_edge() { screen_lines | tail -1 | sed 's/ *$//' | grep -qE "$1[0-9]{2}:[0-9]{2}:[0-9]{2}\$"; }
width() {  # columns
    tmux -L "$sock" resize-window -t t -x "$1" -y 24
    if [ "$1" -le 40 ]; then
        wait_until 10 eval '[ "$(screen_lines | wc -L)" -le '"$1"' ] && clock_at_edge ""'
    else
        wait_until 10 eval 'clock_at_edge "^.{41,}"'
    fi
}

# The answer is a paragraph of its own below the greeting line, longer than
# 40 columns; its last word shows that all of it was typed.
answer="My own answer is typed here, long enough to wrap at forty columns: ENDOFANSWER"
# One reply to "Echo one", its steps taken in order (with "reference" set, the
# reply is begun at 40 columns and its quote is the one given):
#   40 / 80   the terminal's width;
#   type      the answer typed below the greeting line;
#   menu      Alt-S: the save menu, then "Continue writing" back into the editor;
#   save      Alt-S and "Yes": the reply is stored.
reply_round() {  # title, steps...
    local title=$1 step
    shift
    keys q
    accept_header && wait_for "Internal Editor" 10 && keys Enter
    wait_re 'Edit [0-9]+,[0-9]+\.' 10 && { [ -n "${reference:-}" ] || wait_for "WRAPEND" 10; }
    check "$title: the quote-reply is in the internal editor" $?
    local quoted before typed=0
    before=$(newest)
    # Begun on a narrow screen, the quote is known from an earlier reply.
    if [ -n "${reference:-}" ]; then
        quoted=$reference
    else
        quoted=$(quoted_rows)
        [ "$(wc -l <<<"$quoted")" -ge 3 ] && [ "$(wc -L <<<"$quoted")" -gt 40 ]
        check "$title: quoted lines on the screen, some wider than 40 columns" $?
    fi
    for step; do
        case $step in
            40 | 80)
                width "$step"
                check "$title: laid out at $step columns" $?
                [ "$typed" = 1 ] && continue
                if [ "$step" = 40 ]; then
                    [ "$(quoted_rows | wc -l)" = "$(wc -l <<<"$quoted")" ]
                    check "$title: as many quoted lines at 40 columns, the longer ones cut" $?
                else
                    wait_until 10 eval '[ "$(quoted_rows)" = "$quoted" ]'
                    check "$title: back at 80 columns the quoted lines are as they were" $?
                fi
                ;;
            type)
                keys C-Home
                keys End
                keys Enter
                keys -l "$answer"
                typed=1
                wait_for "ENDOFANSWER" 10
                check "$title: the answer is typed" $?
                ;;
            menu)
                keys M-s
                wait_for "Continue writing" 10 && keys c
                wait_re 'Edit [0-9]+,[0-9]+\.' 10
                check "$title: back in the editor from the save menu" $?
                ;;
            save)
                keys M-s
                wait_for "Yes, it's great stuff" 10 && keys Enter
                wait_for "Read All" 10
                check "$title: the reply is saved" $?
                ;;
        esac
    done
    local n stored
    n=$(newest)
    [ -n "$n" ] && [ "$n" != "$before" ]
    check "$title: a new message is stored" $?
    "$msgtool" dump "$echo_dir" "$n" >"$tmp/stored.txt"
    stored=$(grep -E '^ *[A-Z]{1,3}>' "$tmp/stored.txt" | sed 's/[[:space:]]*$//')
    [ "$stored" = "$quoted" ]
    check "$title: the stored quoted lines are the ones quoted" $?
    [ "$stored" = "$quoted" ] || diff <(echo "$quoted") <(echo "$stored") | sed 's/^/    /'
    grep -qx ' \* Origin: Test point of Joe (2:200/100)' "$tmp/stored.txt"
    check "$title: the origin line is stored whole" $?
    grep -qxF "$answer" "$tmp/stored.txt"
    check "$title: the answer is stored as one line" $?
    last_stored=$stored
}

start_program 80 24
open_test_echo || die "TEST.ECHO"

reply_round "narrow, wide, type, save" 40 80 type save
first_stored=$last_stored
wait_for " Subj : Echo one" 10 || die "back on Echo one"
reply_round "narrow, type, save" 40 type save
width 80
wait_for " Subj : Echo one" 10 || die "back on Echo one"
reply_round "narrow, type, widen, save" 40 type 80 save
wait_for " Subj : Echo one" 10 || die "back on Echo one"
reply_round "narrow, save menu, write on, widen, save" 40 type menu 80 save
wait_for " Subj : Echo one" 10 || die "back on Echo one"
width 40
reference=$first_stored reply_round "begun narrow, type, save" type save

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15
[ "$fail" = 0 ] && echo "editor_resize_quote: all passed"
exit $fail
