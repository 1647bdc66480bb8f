#!/usr/bin/env bash
# An external editor that cannot start or fails, in a terminal: a missing
# editor program is reported with its exit status and its untouched template
# is no message; an editor that typed a line and then failed says its exit
# status on the status line, and what it typed still reaches the save menu.
# What the editor typed below the origin line is moved above the tearline, and
# a character the screen's code page lacks (CJK on code page 437) is stored as
# '?': each is said until a key, before the save menu.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
make_areas "EDITOR $tmp/myeditor @FILE
EDITBUILTIN No"
echo_dir=$tmp/cfg/echo
newest() { "$msgtool" list "$echo_dir" | sort -n | tail -1; }
# A new message, its header taken as offered, written in the external editor.
write_externally() { keys e; accept_header && wait_for "External Editor" 15 && keys Enter; }

start_program 80 24
open_test_echo || die "TEST.ECHO"
before=$(newest)

# No editor program at all.
write_externally
wait_re 'The editor failed \(exit status [1-9][0-9]*\): nothing to save' 15
check "a missing editor: reported with its exit status" $?
keys Space
wait_for " Subj : Echo one" 10 && [ "$(newest)" = "$before" ]
check "a missing editor: back in the reader, nothing stored" $?

# An editor that types a line, then fails.
printf '#!/bin/sh\nprintf "Typed before the crash.\\n" >>"$1"\nexit 3\n' >"$tmp/myeditor"
chmod +x "$tmp/myeditor"
write_externally
wait_for "The editor ended with exit status 3" 15
check "an editor that failed after typing: its exit status is said" $?
keys Space
wait_for "moved above the tearline" 15 && keys Space
wait_for "Save these" 15
check "an editor that failed after typing: the save menu is offered" $?
keys Enter
wait_gone "Save these" 15
wait_until 10 eval '[ "$(newest)" != "$before" ]' &&
    "$msgtool" dump "$echo_dir" "$(newest)" | grep -qx "Typed before the crash."
check "an editor that failed after typing: what it typed is stored" $?

# An editor that types below the origin line, with characters code page 437 lacks.
printf '#!/bin/sh\nprintf "Typed below the origin, \344\270\255\346\226\207.\\n" >>"$1"\n' >"$tmp/myeditor"
before=$(newest)
write_externally
wait_for "2 character(s) of the edited text cannot be shown here: stored as '?'" 15
check "characters the screen cannot show: said until a key" $?
keys Space
wait_for "Text typed below the origin line was moved above the tearline" 15 &&
    ! screen | grep -q "Save these"
check "a line below the origin: its move is said until a key" $?
keys Space
wait_for "Save these" 15
check "after the notices: the save menu" $?
keys Enter
wait_gone "Save these" 15
wait_until 10 eval '[ "$(newest)" != "$before" ]' &&
    "$msgtool" dump "$echo_dir" "$(newest)" |
    awk '$0 == "Typed below the origin, ??." { typed = NR }
         /^---( |$)/ && !tear { tear = NR }
         END { exit !(typed && tear && typed < tear) }'
check "a line below the origin: stored above the tearline, its CJK as '?'" $?

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15
exit $fail
