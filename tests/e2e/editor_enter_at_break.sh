#!/usr/bin/env bash
# Enter where the editor breaks a paragraph between rows (End, Enter on the
# row's breaking blank): the row typed below stays a line of its own, and the
# stored message holds the paragraphs as the window showed them.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

make_areas "EDITSAVEEVERY 0"

# The rows of the text, as the window shows them.
text_rows() { screen_lines | sed -n '7,$p' | grep -E '^(w[0-9]|typed)'; }

start_program 80 24
edit_unfinished "$(seq -f 'w%02g' 1 50 | tr '\n' ' ' | sed 's/ $//')"
check "a new message in the echo area, a paragraph of three rows taken up" $?

keys End Enter
keys -l "typed line"
wait_until 10 eval '[ "$(text_rows | sed -n 2p)" = "typed line" ]'
check "the typed line has a row of its own" $?
rows=$(text_rows)
shown=$(printf '%s\n' "$rows" | tr '\n' '|')
[ "$(printf '%s\n' "$rows" | wc -l)" -ge 4 ]
check "the paragraph's rest keeps its rows: $shown" $?

keys M-s
wait_for "Yes, it's great stuff" 10 && keys Enter
wait_for "Read All - Msg" 10
check "saved" $?
stored=$(stored_echo_text | tr -d '\r' | sed -e 's/ *$//' -e '/^$/d')
# The first row and the typed line end their paragraphs; the rows below
# them are the rest of the paragraph.
expected=$(printf '%s\n' "$rows" | sed -n 1,2p
    printf '%s\n' "$rows" | sed -n '3,$p' | tr '\n' ' ' | sed 's/ *$//'
    echo)
kept=$(printf '%s\n' "$stored" | tr '\n' '|')
[ "$stored" = "$expected" ]
check "the stored message holds what the window showed: $kept" $?
keys Escape
exit $fail
