#!/usr/bin/env bash
# The internal editor's commands in a terminal, each checked on the screen and
# then in the stored *.MSG message: a quote-reply opens with the quoted lines;
# in new messages the hard return between two paragraphs deleted (End, Del)
# joins them, a word deleted right of the cursor, a line deleted and brought
# back, a line copied through a block and pasted; and a message dropped with
# Esc leaves the area as it was.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
make_areas

echo_dir=$tmp/cfg/echo
newest() { "$msgtool" list "$echo_dir" | sort -n | tail -1; }
count() { "$msgtool" list "$echo_dir" | wc -l; }
text_of() { "$msgtool" dump "$echo_dir" "$1" --type=echo | sed '1,/^text:$/d'; }
# The line the editor's cursor stands on, from the status line "Edit N,M.".
start_line() { screen | sed -nE 's/.*Edit ([0-9]+),[0-9]+\..*/\1/p' | tail -1; }
screen_count() { screen | grep -cF -- "$1"; }

# The header form as it stands, then the internal editor from the editing menu.
open_editor() {
    accept_header || return 1
    wait_for "Internal Editor" 10 || return 1
    keys Enter
    wait_re 'Edit [0-9]+,[0-9]+\.' 10
}
# Alt-S, then yes in the save menu; a new message must appear in the area.
save_message() {
    local before
    before=$(newest)
    keys M-s
    wait_for "Yes, it's great stuff" 10 || return 1
    keys Enter
    # Back in the reader: the save is over.
    wait_for "Read All - Msg" 10 || return 1
    [ "$(newest)" -gt "$before" ]
}

start_program 80 24
wait_re ' Crash echo +[0-9]+ ' 20
check "area list" $?
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : Echo one" 20
check "reading Carol's message" $?

# ---- a quote-reply -----------------------------------------------------------------
keys q
open_editor
check "a quote-reply opens the internal editor" $?
wait_for " CE> First echo message." 10 && wait_for " CE> Bye." 10
check "the quoted lines are in the editor" $?
keys -l "Answer typed in the reply QANSWER."
wait_for "QANSWER." 10
save_message
check "the quote-reply is saved" $?
n=$(newest)
d=$("$msgtool" dump "$echo_dir" "$n" --type=echo)
grep -qx "to=Carol Echo" <<<"$d" && grep -qx "subject=Echo one" <<<"$d"
check "the reply is addressed to Carol on her subject" $?
t=$(text_of "$n")
grep -qx " CE> First echo message." <<<"$t" && grep -qx " CE> Bye." <<<"$t" &&
    grep -q "QANSWER\.$" <<<"$t"
check "the stored reply holds the quote and the answer" $?

# ---- join two paragraphs, delete a word, delete a line ------------------------------
# The template's lines stand around the text typed: the cursor's moves are
# counted from the line the editor opened on.
keys e
open_editor
check "a new message in the internal editor" $?
first=$(start_line)
keys -l "Alpha one two."
keys Enter
keys -l "Beta three four."
keys Enter
keys -l "Gamma DELME line."
keys Enter
wait_for "Gamma DELME line." 10 && wait_for "Edit $((first + 3)),1." 10
check "three paragraphs typed" $?
keys Up
keys C-y
wait_gone "DELME" 10
check "Ctrl-Y deletes the line" $?
keys Up
keys Up
keys End
keys DC
wait_re 'Alpha one two\. ?Beta three four\.' 10
check "End and Del on the first paragraph join it with the second" $?
keys Home
keys C-t
wait_re '^one two\. ?Beta three four\.' 10 && wait_gone "Alpha" 5
check "Ctrl-T deletes the word right of the cursor" $?
save_message
check "saved" $?
t=$(text_of "$(newest)")
grep -qE '^one two\. ?Beta three four\.$' <<<"$t"
check "stored: one paragraph, without the deleted word" $?
! grep -qE 'Alpha|DELME' <<<"$t" && ! grep -qx "Beta three four." <<<"$t"
check "stored: no deleted word, no deleted line, no second paragraph" $?

# ---- copy and paste a line, undelete a line -----------------------------------------
keys e
open_editor
check "another new message" $?
first=$(start_line)
keys -l "Copy me COPYLINE."
keys Enter
keys -l "Middle line MIDDLE."
keys Enter
keys -l "Undelete me UNDEL."
keys Enter
wait_for "Undelete me UNDEL." 10 && wait_for "Edit $((first + 3)),1." 10
keys Up
keys C-y
wait_gone "UNDEL" 10
check "the line is deleted" $?
# A block of one line: anchor and cursor on it; pasted two lines below.
keys Up
keys Up
wait_for "Edit $first,1." 10
keys M-a
keys M-c
keys Down
keys Down
keys M-p
wait_until 10 eval '[ "$(screen_count COPYLINE)" = 2 ]'
check "Alt-A, Alt-C, Alt-P: the line is shown twice" $?
keys C-u
wait_for "Undelete me UNDEL." 10
check "Ctrl-U brings the deleted line back" $?
save_message
check "saved" $?
t=$(text_of "$(newest)")
[ "$(grep -cx "Copy me COPYLINE." <<<"$t")" = 2 ]
check "stored: the copied line twice" $?
[ "$(grep -cx "Undelete me UNDEL." <<<"$t")" = 1 ] && grep -qx "Middle line MIDDLE." <<<"$t"
check "stored: the undeleted line once, the middle line kept" $?

# ---- drop -------------------------------------------------------------------------
before=$(count)
keys e
open_editor
check "a message to drop" $?
keys -l "Dropped text DROPME."
wait_for "DROPME." 10
keys Escape
wait_for "Drop This Msg?" 10
check "Esc asks whether to drop the message" $?
keys y
wait_for "Read All - Msg" 10
check "back in the reader" $?
[ "$(count)" = "$before" ] && ! grep -lq "DROPME" "$echo_dir"/*.msg
check "nothing stored: the area still holds $before messages" $?

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15 && [ "$(cat "$tmp/rc")" = 4 ]
check "leaves with exit code 4: echomail was written" $?

[ "$fail" = 0 ] && echo "editor_commands: all passed"
exit $fail
