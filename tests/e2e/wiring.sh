#!/usr/bin/env bash
# What start-up's wiring brings to the screen: the shell escape gives the
# terminal to the command shell with the JAM base of the area being read
# closed, and afterwards opens the base again and draws the reader as it was;
# writing in an area marked read-only first asks whether to write anyway,
# and No leaves the message on screen with nothing stored.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin COMSPEC

make_areas 'AREADEF RO.ECHO "Read-only echo" 0 ECHO JAM "'"$tmp"'/cfg/jam/rodeck" 2:200/100 R/O'
jamtool=$(need_tool vrn_jamtool) || exit 1
printf 'Nothing may be written here.\n' >"$tmp/toss/ro.txt"
"$jamtool" "$tmp/cfg/jam/rodeck" 4 new "Ivy Keeper" "All" "Read only here" "$tmp/toss/ro.txt" \
    >/dev/null || die "vrn_jamtool"
# The shell the escape starts: a plain sh with a prompt of its own.
export SHELL=/bin/sh PS1='SHELL-PROMPT$ '

# The files of the JAM base "jamecho" the program holds open.
vrn_pid() { pgrep -P "$(tmux -L "$sock" display -p -t t '#{pane_pid}')" -x vrn2 | head -1; }
jam_open() { ls -l "/proc/$(vrn_pid)/fd" 2>/dev/null | grep -c '/jamecho\.j'; }
jam_closed() { [ "$(jam_open)" -eq 0 ]; }
jam_opened() { [ "$(jam_open)" -gt 0 ]; }

start_program 80 25
wait_for "Jam echo" 20 || die "area list"
keys Home
keys -l JAM.ECHO
keys Enter
wait_for " Subj : Jam first" 20 || die "reading JAM.ECHO"
[ -n "$(vrn_pid)" ] || die "no program process"
[ "$(jam_open)" -gt 0 ]
r=$?
check "reading: the JAM base is open ($(jam_open) files)" $r

# ---- the shell escape -----------------------------------------------------------------
keys M-o
wait_for "Vireon Shell. Type EXIT To Return." 20
check "shell: the terminal belongs to the shell, with its banner line" $?
! screen | grep -qF " Subj : "
check "shell: the reader is not on the screen meanwhile" $?
wait_until 10 jam_closed
r=$?
check "shell: the area's base is closed while the shell runs ($(jam_open) files open)" $r
keys -l 'echo ANSWER-$((6 * 7))'
keys Enter
wait_for "ANSWER-42" 10
check "shell: a command runs" $?
keys -l exit
keys Enter
wait_for " Subj : Jam first" 20
check "after the shell: the reader is drawn again" $?
! screen | grep -qF "SHELL-PROMPT"
check "after the shell: nothing of the shell is left on the screen" $?
wait_until 10 jam_opened
r=$?
check "after the shell: the base is open again ($(jam_open) files)" $r
keys Right
wait_for " Subj : Re: Jam first" 10
check "after the shell: the area reads on" $?

# ---- writing in a read-only area ------------------------------------------------------
keys Escape
wait_for "Read-only echo" 20 || die "back to the area list"
keys Home
keys -l RO.ECHO
keys Enter
wait_for " Subj : Read only here" 20 || die "reading RO.ECHO"
before=$(ls "$tmp/cfg/jam" | xargs -I{} cksum "$tmp/cfg/jam/{}" | grep rodeck)
keys r
wait_for "Write msg anyway?" 10
check "reply in a read-only area: asks whether to write anyway" $?
screen | grep -qF "This area is READ ONLY!"
check "reply in a read-only area: the warning shows beside the question" $?
keys n
wait_gone "Write msg anyway?" 10 && wait_for " Subj : Read only here" 10
check "No: the message read stays on screen" $?
! screen | grep -qF "F10: Addressbook"
check "No: no header form to write" $?
[ "$before" = "$(ls "$tmp/cfg/jam" | xargs -I{} cksum "$tmp/cfg/jam/{}" | grep rodeck)" ]
check "No: the read-only base is unchanged" $?

keys C-q
wait_rc 15
check "the program ends" $?
exit $fail
