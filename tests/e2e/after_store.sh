#!/usr/bin/env bash
# What a save cannot finish once the message is stored is read whole on the
# screen, over the message shown, until a key: the JAM base header's count
# that cannot be written after a new message, and the reply link that cannot
# be written into the message answered. The writes fail through a preloaded
# shim while a flag file names their offset in the .jhr file.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

make_areas
c="$tmp/cfg"
shim=$(need_tool vrn_failing_writes.so) || exit 1
run_as="env LD_PRELOAD=$shim VRN_FAIL_WHEN=$tmp/fail VRN_FAIL_SUFFIX=.jhr"

# The screen's rows joined, blanks at both ends dropped: a sentence wrapped
# over rows reads as one.
sentence_shown() { screen | sed 's/^ *//; s/ *$//' | tr '\n' ' ' | grep -qF -- "$1"; }
sentence_gone() { ! sentence_shown "$1"; }
# From the header form to the editor, the text typed and the save menu up.
write_text() {  # text
    accept_header || return 1
    type_to_save_menu "$1"
}
# The sentence stays over the message the reader shows again, until a key.
told_until_key() {  # what it is, the sentence's beginning, its end
    wait_until 20 sentence_shown "$2" && sentence_shown "$3" && line_with " Subj : " | grep -q .
    check "$1: the whole sentence shows over the message" $?
    keys Down
    wait_until 10 sentence_gone "$2"
    check "$1: a key ends it" $?
}

start_program 120 30
wait_for "Jam echo" 20
check "area list comes up" $?
keys Home
keys -l JAM.ECHO
keys Enter
wait_for " Subj : Jam first" 20
check "the JAM area opens" $?

# A new message: its base header's count cannot be written.
keys Insert
wait_for "F10: Addressbook" 15 && keys Enter && wait_cursor "* 4" 10 && keys -l "Counted" &&
    keys Enter && type_to_save_menu "Counted at the next open"
check "a new message is typed" $?
echo 0 >"$tmp/fail"
keys Enter
told_until_key "the count not written" \
    "Message 4 was stored in JAM.ECHO, but the base header's message count could not be written" \
    "the next open of the area mends it."
rm -f "$tmp/fail"

# A quote-reply to the third message: its header cannot take the link.
keys '>'
wait_for " Subj : Counted" 10 && keys Left && wait_for " Subj : Jam third" 10
check "the third message is shown" $?
keys q
write_text "Linked at the next open"
check "the reply is typed" $?
od -A n -t u4 -j 20 -N 4 "$c/jam/jamecho.jdx" | tr -d ' ' >"$tmp/fail"
keys Enter
told_until_key "the link not written" "The reply was stored as #5; the link to it from #3" \
    "could not be written now: the next open of the area writes it."
rm -f "$tmp/fail"

exit $fail
