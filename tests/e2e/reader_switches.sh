#!/usr/bin/env bash
# Switches of the configuration on the reader's screens: the sender of a local
# message is highlighted in the header (LOCALISMINE, on by default); the
# message size (DISPLAYMSGSIZE) shows in the reader but not while the internal
# editor has the message; a template picked with Ctrl-T is for the area it
# was picked in, and the next area entered starts from the first one again;
# with TIMESREAD the message list and the thread list mark the messages never
# read (in the unread colours, which the default palette shows in the marker
# column), and no longer once they were read.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

printf 'Started from the first template TPLONE.\n' >"$tmp/one.tpl"
printf 'Started from the second template TPLTWO.\n' >"$tmp/two.tpl"
make_areas "AREADEF SENT.JAM \"Sent jam\" 0 ECHO JAM \"$tmp/cfg/jam/sent\" 2:200/100
TIMESREAD Yes
DISPLAYMSGSIZE Bytes
TEMPLATE $tmp/one.tpl \"First template\"
TEMPLATE $tmp/two.tpl \"Second template\""
# A thread of two sent messages and one more, none of them local or unsent.
jamtool=$(need_tool vrn_jamtool) || exit 1
printf 'Text.\n' >"$tmp/t.txt"
"$jamtool" "$tmp/cfg/jam/sent" 4 new "Ivan Sent" "All" "Root" "$tmp/t.txt" 0 "Snt" >/dev/null &&
    "$jamtool" "$tmp/cfg/jam/sent" 4 new "Judy Sent" "Ivan Sent" "Re: Root" "$tmp/t.txt" 1 "Snt" >/dev/null &&
    "$jamtool" "$tmp/cfg/jam/sent" 4 new "Karl Sent" "All" "Other" "$tmp/t.txt" 0 "Snt" >/dev/null ||
    die "vrn_jamtool"

# The colour codes the terminal got for the first line holding the text,
# after a "|" (nothing when no line holds it).
line_sgr() {
    local line
    line=$(tmux -L "$sock" capture-pane -p -e -t t | grep -F -- "$1" | head -1)
    [ -n "$line" ] && printf '|%s' "$(grep -oE $'\e\\[[0-9;]*m' <<<"$line" | tr -d '\n')"
}
# The header's closing line (row 6) shows a size: a number between its box characters.
size_shown() { screen_lines | sed -n 6p | grep -qE '^.[0-9]+'; }
enter_area() {  # echo id, subject of the first message
    keys Home
    keys -l "$1"
    keys Enter
    wait_for " Subj : $2" 20
}
# The first message of the area of sent messages, after a list opened on it was left.
back_on_first() { wait_for " Subj : Root" 10; }
open_list() {  # key, text the list shows: the list's colours of that line
    keys "$1"
    wait_for "$2" 10 || return 1
    line_sgr "$2"
}

start_program 80 25
wait_re ' Crash echo +[0-9]+ ' 20 || die "area list"
enter_area TEST.ECHO "Echo one"
check "reading Carol's message, which was tossed in" $?
plain=$(line_sgr "Carol Echo")
size_shown
check "the reader shows the message size" $?

# Ctrl-T picks the second template while reading here.
keys C-t
wait_for "Second template" 10 && keys Down Enter && wait_gone "Second template" 10
check "Ctrl-T: the second template picked" $?

keys Escape
wait_re ' Crash echo +[0-9]+ ' 10
enter_area JAM.ECHO "Jam first"
check "the JAM area, whose messages were written here" $?
local_sgr=$(line_sgr "Frank Jam")
[ -n "$plain" ] && [ "$local_sgr" != "$plain" ]
check "the sender of a local message is highlighted ('$plain' -> '$local_sgr')" $?

# ---- never-read messages in the lists ---------------------------------------------
keys Escape
wait_re ' Crash echo +[0-9]+ ' 10
enter_area SENT.JAM "Root"
check "an area of sent messages" $?
unread_thread=$(open_list '#' "Judy Sent")
check "the thread list of the first message" $?
keys Escape
back_on_first
# In the message list the marker column shows it: mark the third message there.
bar=$(open_list M-l "Ivan Sent")
check "the message list" $?
keys Down Down Space
wait_for "►Karl Sent" 10
check "Space in the list marks the third message" $?
keys Up Up
bar_on_first() { [ "$(line_sgr "Ivan Sent")" = "$bar" ]; }
wait_until 10 bar_on_first
unread_list=$(line_sgr "Karl Sent")
keys Escape
back_on_first
keys Right
wait_for " Subj : Re: Root" 10
keys Right
wait_for " Subj : Other" 10
keys Left
wait_for " Subj : Re: Root" 10
keys Left
back_on_first
check "every message of the area read once" $?
read_thread=$(open_list '#' "Judy Sent")
keys Escape
back_on_first
read_list=$(open_list M-l "Karl Sent")
keys Escape
back_on_first
[ -n "$unread_thread" ] && [ "$unread_thread" != "$read_thread" ]
check "thread list: a message never read is marked ('$unread_thread' -> '$read_thread')" $?
[ -n "$unread_list" ] && [ "$unread_list" != "$read_list" ]
check "message list: a message never read is marked ('$unread_list' -> '$read_list')" $?

# ---- a new message in this area: the first template, no size in the editor ------------------
keys e
accept_header
wait_for "Internal Editor" 15 && keys Enter
wait_re 'Edit [0-9]+,[0-9]+\.' 15
check "the internal editor opens" $?
wait_for "TPLONE" 10 && ! screen | grep -qF "TPLTWO"
check "the new area starts from the first template, not the one picked before" $?
# A change of the terminal's size paints the header again over the editor.
tmux -L "$sock" resize-window -t t -x 80 -y 26
wait_until 10 eval '[ "$(screen | wc -l)" = 26 ]' && wait_for "TPLONE" 10
! size_shown
check "no message size while the editor has the message" $?

stop_program
[ "$fail" = 0 ] && echo "reader_switches: all passed"
exit $fail
