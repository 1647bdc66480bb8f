#!/usr/bin/env bash
# Find in a terminal, on an area a real tosser filled: f asks for the text,
# Enter moves to the next message that holds it with the hit line in the
# highlight colour, the text is offered again for the next find, the end of
# the area says "No more matches found" and keeps the message, a text that
# begins with "-" searches backwards, and s/y marks the messages to the user.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
make_areas

# The colour codes the terminal got for the line holding the text.
line_sgr() { tmux -L "$sock" capture-pane -p -e -t t | grep -F -- "$1" | head -1 | grep -oE $'\e\\[[0-9;]*m' | tr -d '\n'; }
find_text() {  # key, text typed (none: the text offered is taken)
    local i
    keys "$1"
    wait_for "Enter Searchstring" 10 || return 1
    if [ -n "$2" ]; then
        keys End
        for ((i = 0; i < 80; i++)); do keys BSpace; done
        keys -l -- "$2"
    fi
    keys Enter
}

start_program 80 24
wait_for "Crash echo" 20
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : Echo one" 20
check "the first echo message" $?

# How the second message's text line looks when no find marked it.
keys Right
wait_for " Subj : Echo two" 10
plain=$(line_sgr "Second echo message")
keys Left
wait_for " Subj : Echo one" 10

find_text f '"echo message, for"'
wait_for " Subj : Echo two" 10
check "f: the next message holding the quoted text" $?
found=$(line_sgr "Second echo message")
[ -n "$plain" ] && [ "$found" != "$plain" ]
check "the hit line is highlighted ('$plain' -> '$found')" $?

find_text f '"echo message"'
wait_for " Subj : Echo three" 10
check "f again: on to the next hit" $?
find_text f ""
wait_for "No more matches found" 10
check "the text is offered again; at the end: No more matches found" $?
keys Escape
wait_gone "No more matches found" 10
screen | grep -qF " Subj : Echo three"
check "the message where the find started stays" $?

find_text z '-"Echo one"'
wait_for " Subj : Echo one" 10
check "z with a leading -: backwards through the headers" $?

# Marking by search: the messages to Joe Sysop carry the mark sign.
keys s
wait_for "Your personal mail" 10
check "s opens the marking menu" $?
keys y
wait_gone "Your personal mail" 10
mark_sign() { screen_lines | sed -n 2p | grep -qE '^ Msg [ ◄]:►'; }
! mark_sign
check "Echo one, not to Joe, stays unmarked" $?
keys Right
wait_for " Subj : Echo two" 10 && mark_sign
check "s/y marked Echo two, the message to Joe" $?
keys Right
wait_for " Subj : Echo three" 10 && ! mark_sign
check "Echo three stays unmarked" $?

# A regular expression (without case, alternation, classes, repetition) back
# to Echo two, then a wildcard over a whole line on to Echo three.
find_text f '-?r"^sec[aeiou]nd +ECHO (note|message), f[aeiou]r"'
wait_for " Subj : Echo two" 10
check "f with ?r: a regular expression finds Echo two backwards" $?
find_text f '?w"THIRD*ME?SAGE."'
wait_for " Subj : Echo three" 10
check "f with ?w: a wildcard over the whole line finds Echo three" $?

keys M-x
wait_for "Quit Vireon?" 10
keys y
wait_rc 15 && [ "$(cat "$tmp/rc")" = 0 ]
check "quit with exit code 0" $?
exit $fail
