#!/usr/bin/env bash
# Typing at the start of a long paragraph in the internal editor: an
# unfinished message of one paragraph of 2000 numbered words (about 150 lines
# at the margin) is taken up, words are typed in front of it, and then the
# window shows every line within the margin with the words in their order, at
# the top and at the end of the text; the stored message holds the typed
# words and all 2000 in order.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

make_areas "EDITSAVEEVERY 0"

words=$(seq -f 'w%04g' 1 2000 | tr '\n' ' ' | sed 's/ $//')
typed='xx yy zz xx yy zz xx yy zz xx yy zz xx yy zz '

text_rows() { screen_lines | sed -n '7,$p' | sed '$d'; }
# The words the window shows, in order, one a line.
shown_words() { text_rows | tr -s ' ' '\n' | sed '/^$/d'; }
# The shown words are a run of the expected ones (typed words, then the
# numbered words, then LASTLINE) without a gap.
in_order() {
    local first
    first=$(shown_words | head -1)
    printf '%s\n' $typed $words LASTLINE | sed -n "/^$first\$/,\$p" | head -n "$(shown_words | wc -l)" |
        diff -q - <(shown_words) >/dev/null
}
within_margin() { [ "$(text_rows | wc -L)" -le 79 ]; }

start_program 80 24
edit_unfinished "$words" LASTLINE
check "a new message in the echo area, the long paragraph taken up" $?

keys -l "$typed"
wait_re 'Edit [0-9]+,[0-9]+\.' 10 && wait_until 10 eval 'text_rows | head -1 | grep -q "^xx yy zz xx yy zz xx yy zz xx yy zz xx yy zz w0001 "'
check "the typed words stand in front of the paragraph: '$(text_rows | head -1)'" $?
wait_until 10 in_order && within_margin
check "the window shows the words in order within the margin" $?

keys C-End
wait_for "LASTLINE" 15
check "the end of the text" $?
wait_until 10 in_order && within_margin && text_rows | grep -q 'w2000$'
check "the last lines hold the last words in order within the margin" $?

keys M-s
wait_for "Yes, it's great stuff" 10
check "leaving with Alt-S brings the save menu" $?
keys Enter
wait_for "Read All - Msg" 10
check "back in the reader after saving" $?
# The text, a word a line.
stored=$(stored_echo_text | tr -s ' \r\n' '\n\n\n' | sed '/^$/d')
[ "$stored" = "$(printf '%s\n' $typed $words LASTLINE)" ]
check "the stored message holds the typed words and every word in order" $?
[ "$fail" = 0 ] && echo "editor_long_paragraph: all passed"
exit $fail
