#!/usr/bin/env bash
# The internal editor's links to the rest of the writer, in a terminal: Ctrl-Z
# saves (the terminal is raw while the program runs and given back after); Alt-H edits the header and the text comes back; Shift-F10, F10 and
# Alt-L open the node list; the insert indicator takes its configured colour.
# The save menu draws the text again after ROT13 and after a tool, runs the
# configured tool, and a new origin chosen there is the one stored.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
# A sorted user list as the node list: 60 columns, the address last, CR LF.
make_areas "ORIGIN Second origin of Joe
SORTEDUSERFILE $tmp/cfg/fidouser.lst
EDITSAVETOOL 1 \"Upper case tool\"
UTILITYCOMMAND 1 -READBACK -WITHOUTCONTROL -CONTINUE -NOERRORPAUSE tr a-z A-Z <@file >@file.up && mv @file.up @file
COLOURITEM Message Insert Yellow on Red
COLOURITEM Message Frameline LightRed on Blue"
for entry in "All, Everybody|2:200/1" "Echo, Carol|2:200/200" "Sysop, Joe|2:200/100"; do
    printf '%-50s%10s\r\n' "${entry%|*}" "${entry#*|}"
done >"$tmp/cfg/fidouser.lst"

echo_dir=$tmp/cfg/echo
newest() { "$msgtool" list "$echo_dir" | sort -n | tail -1; }
dump_of() { "$msgtool" dump "$echo_dir" "$1" --type=echo; }
in_editor() { wait_re 'Edit [0-9]+,[0-9]+\.' 10; }
open_editor() {
    keys e
    accept_header || return 1
    wait_for "Internal Editor" 10 || return 1
    keys Enter
    in_editor
}
save_menu_shown() { wait_for "Yes, it's great stuff" 10; }
stored() {  # count before: until a new message is in the area
    # Back in the reader: the save is over.
    wait_for "Read All - Msg" 10 && [ "$(newest)" -gt "$1" ]
}

start_program 80 24
tty=$(tmux -L "$sock" display -p -t t '#{pane_tty}')
wait_re ' Crash echo +[0-9]+ ' 20
stty -a <"$tty" | grep -qE '(^| )-isig '
check "while it runs, the terminal sends Ctrl-Z as a key (no signals)" $?
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : Echo one" 20
check "reading the echo area" $?

# ---- Ctrl-Z, the header, the node list, the insert indicator --------------------
open_editor
check "a new message in the internal editor" $?
# The indicator in its configured colours: " Ins " yellow on red, and in
# overwrite mode the frame line light red on blue.
colours() { tmux -L "$sock" capture-pane -e -p -t t | sed -n 6p; }
insert_shown() { colours | grep -qF $'\e[93m\e[41m Ins '; }
overwrite_shown() { colours | grep -qF $'\e[91m\e[44m─────'; }
wait_until 10 insert_shown
check "the insert indicator shows in its configured colour" $?
keys IC
wait_until 10 overwrite_shown
check "in overwrite mode the frame line takes its configured colour" $?
keys IC
wait_until 10 insert_shown

keys -l "Carol wrote WIRETEXT."
wait_for "WIRETEXT." 10
keys S-F10
wait_for "Lookup: All" 10 && wait_for "Carol Echo" 5
check "Shift-F10 shows the addressee in the node list" $?
keys Escape
in_editor && wait_gone "Lookup:" 10 && wait_for "WIRETEXT." 5
check "Esc goes back to the editor, its text drawn again" $?
keys F10
wait_for "Lookup: 2:200/100" 10 && wait_for "Joe Sysop" 5
check "F10 shows the sender in the node list" $?
keys Escape
in_editor && wait_gone "Lookup:" 10
keys Home
keys M-l
wait_for "Lookup: Carol" 10
check "Alt-L looks up the word at the cursor" $?
keys Escape
in_editor && wait_gone "Lookup:" 10
keys M-h
wait_for "F10: Addressbook" 10
check "Alt-H opens the header form" $?
# From the to-name field: Enter to the subject, a new one, Enter takes the form.
keys Enter
wait_cursor "* 4" 10
keys -l "Header changed HDRNEW"
keys Enter
in_editor && wait_for "WIRETEXT." 5 && wait_for "HDRNEW" 5
check "the editor comes back with its text under the new subject" $?
wait_until 10 insert_shown
check "the insert indicator is drawn again after the header form" $?
before=$(newest)
keys C-z
save_menu_shown
check "Ctrl-Z saves like F2 and Alt-S" $?
keys Enter
stored "$before"
check "stored" $?
d=$(dump_of "$(newest)")
grep -q "^subject=.*HDRNEW" <<<"$d" && grep -q "WIRETEXT" <<<"$d"
check "the stored message has the subject from Alt-H and the text" $?

# ---- the save menu: ROT13, a tool, a new origin -----------------------------------
open_editor
check "another new message" $?
# The save menu covers the first columns: the words to watch stand right of it.
keys -l "Filler at the start of the line, plain words rot here."
wait_for "plain words rot here." 10
keys F2
save_menu_shown
keys r
wait_for "cynva jbeqf ebg urer." 10
check "ROT13 shows the scrambled text at once" $?
save_menu_shown
keys r
wait_for "plain words rot here." 10
check "ROT13 again shows it plain" $?
save_menu_shown
keys u
wait_for "PLAIN WORDS ROT HERE." 15
check "the save tool runs and the text is shown as it left the tool" $?
save_menu_shown
keys o
wait_for "Second origin of Joe" 10
check "Change Origin lists the origins" $?
keys End
keys Enter
save_menu_shown && wait_for "│of Joe (2:200/100)" 10
check "the new origin line is shown at once" $?
keys v
wait_for " * Origin: Second origin of Joe (2:200/100)" 10
check "View shows the message with the new origin" $?
keys Escape
before=$(newest)
save_menu_shown
keys y
stored "$before"
check "stored" $?
d=$(dump_of "$(newest)")
grep -q "PLAIN WORDS ROT HERE." <<<"$d"
check "stored: the text as the tool left it" $?
grep -q "Origin: Second origin of Joe (2:200/100)" <<<"$d" && ! grep -q "Test point of Joe" <<<"$d"
check "stored: the origin chosen in the save menu, not the old one" $?

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15
check "the program ends" $?
# Ctrl-Z, Ctrl-C and Ctrl-\ were keys while it ran; the terminal's own modes are back.
modes=$(stty -a <"$tty")
grep -qE '(^| )isig ' <<<"$modes" && grep -qE '(^| )icanon ' <<<"$modes" &&
    grep -qE '(^| )echo ' <<<"$modes"
check "the terminal is given back with signals, line editing and echo" $?

[ "$fail" = 0 ] && echo "editor_wiring: all passed"
exit $fail
