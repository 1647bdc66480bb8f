#!/usr/bin/env bash
# Enter where the editor breaks a paragraph between rows (End, Enter on the
# row's breaking blank): the row typed below stays a line of its own, and the
# stored message holds the paragraphs as the window showed them.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
make_areas "EDITSAVEEVERY 0"

words=$(seq -f 'w%02g' 1 50 | tr '\n' ' ' | sed 's/ $//')
printf '%s\r\n%s\r\n' '+$!$+ Vireon Internal Editor: Unfinished Message!' "$words" \
    >"$tmp/cfg/vireon.msg"
# The rows of the text, as the window shows them.
text_rows() { screen_lines | sed -n '7,$p' | grep -E '^(w[0-9]|typed)'; }

start_program 80 24
open_test_echo
check "the echo area" $?
keys e
accept_header && wait_for "Internal Editor" 10
check "a new message" $?
keys Enter
wait_for "Unfinished message found!" 15 && keys Space
wait_re 'Edit 1,1\.' 15
check "the editor starts on the paragraph" $?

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
echo_dir=$tmp/cfg/echo
newest=$("$msgtool" list "$echo_dir" | sort -n | tail -1)
stored=$("$msgtool" dump "$echo_dir" "$newest" --type=echo | sed '1,/^text:$/d' | tr -d '\r' |
    grep -v -e '^\^A' -e $'^\x01' -e '^---' -e '^ \* Origin' -e '^$' | sed 's/ *$//')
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
