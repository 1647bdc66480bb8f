#!/usr/bin/env bash
# Forward, copy and move between areas of every stored format (*.MSG, JAM,
# Squish), and the key after the thread key on a message without a thread: each one stores the message in the other area and the program goes
# on reading in the area it came from; at the end it quits normally, so the
# last-read pointers of the run are kept.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
jamtool=$(need_tool vrn_jamtool) || exit 1
mkdir -p "$tmp/cfg/sq"
make_areas "AREADEF SQ.ECHO \"Squish echo\" 0 ECHO SQUISH \"$tmp/cfg/sq/sqecho\" 2:200/100"

# How many stored messages carry the subject, by area.
count_subject() {  # echo id, subject
    case $1 in
        NETMAIL | TEST.ECHO)
            local d=$tmp/cfg/echo
            [ "$1" = NETMAIL ] && d=$tmp/cfg/net
            "$msgtool" subjects "$d" | grep -cxF -- "subject=$2"
            ;;
        JAM.ECHO) "$jamtool" "$tmp/cfg/jam/jamecho" 4 list | grep -c -- "|$2\$" ;;
        SQ.ECHO)
            local c
            c=$(grep -c -a -F -- "$2" "$tmp/cfg/sq/sqecho.sqd" 2>/dev/null)
            echo "${c:-0}"
            ;;
    esac
}
running() { [ ! -s "$tmp/rc" ]; }
enter_area() {  # echo id
    keys Escape
    wait_for "Pick New Area" 10 || return 1
    keys Home
    keys -l "$1"
    keys Enter
    wait_for " Subj : " 15
}
goto_subject() {  # subject: from the first message, Right until the reader shows it
    local i before
    keys C-Home
    wait_re "Msg .: 1 of" 10 || return 1
    for ((i = 0; i < 8; i++)); do
        screen | grep -qF " Subj : $1" && return 0
        before=$(screen_lines | sed -n 2p)
        keys Right
        wait_until 5 eval '[ "$(screen_lines | sed -n 2p)" != "$before" ]' || break
    done
    wait_for " Subj : $1" 5
}
pick_target() {  # echo id: in the area list the action opened
    wait_for "To Area:" 10 || return 1
    keys Home
    keys -l "$1"
    keys Enter
}

# One action on the message shown: f(orward), c(opy) or m(ove) into the area.
act() {  # key, from area, subject, to area
    local what=$1 from=$2 subj=$3 to=$4 before after
    enter_area "$from" && goto_subject "$subj" || { check "$what $from -> $to: message '$subj'" 1; return; }
    before=$(count_subject "$to" "$subj")
    keys m
    wait_for "Forward Msg" 10 || { check "$what $from -> $to: the action menu" 1; return; }
    keys "$what"
    pick_target "$to" || { check "$what $from -> $to: the area list" 1; return; }
    if [ "$what" = f ]; then
        wait_for "F10: Addressbook" 15 || { check "forward $from -> $to: the header form" 1; return; }
        if [ "$to" = NETMAIL ]; then keys -l "Anna Boss 2:200/300"; else keys -l "Anna Boss"; fi
        keys Enter
        wait_cursor "* 4" 10
        keys Enter
        wait_for "Save Message" 15 || { check "forward $from -> $to: the editing menu" 1; return; }
        keys Down Enter
        wait_for "Save these" 15 || { check "forward $from -> $to: the save question" 1; return; }
        keys Enter
        wait_gone "Save these" 15
    fi
    wait_until 15 eval '[ "$(count_subject "$to" "$subj")" -gt "$before" ]'
    after=$(count_subject "$to" "$subj")
    check "$what $from -> $to: '$subj' stored there ($before -> $after)" $?
    wait_for " Subj : " 10 && running && screen_lines | head -1 | grep -qF "$from"
    check "$what $from -> $to: the program reads on in $from" $?
}

start_program 100 30
wait_for "Crash echo" 20 || die "area list"
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : Echo one" 20 || die "TEST.ECHO"

# A message that answers nothing and has no answers: the key after the
# thread key still does its own work.
keys '#'
wait_for " Sorry, no thread available" 10
check "the thread key says there is no thread" $?
keys Right
wait_for " Subj : Echo two" 10
check "the key after the notice steps to the next message" $?
wait_gone " Sorry, no thread available" 10
check "the notice goes with that key" $?
keys Left
wait_for " Subj : Echo one" 10 || die "back on Echo one"

for to in NETMAIL JAM.ECHO SQ.ECHO; do act f TEST.ECHO "Echo one" "$to"; done
for to in TEST.ECHO SQ.ECHO; do act f JAM.ECHO "Jam first" "$to"; done
for to in TEST.ECHO JAM.ECHO; do act f SQ.ECHO "Echo one" "$to"; done
act c TEST.ECHO "Echo two" JAM.ECHO
act c JAM.ECHO "Echo two" SQ.ECHO
act c SQ.ECHO "Echo two" TEST.ECHO
act m TEST.ECHO "Echo three" SQ.ECHO
act m SQ.ECHO "Echo three" JAM.ECHO
act m JAM.ECHO "Echo three" TEST.ECHO

keys Escape
wait_for "Pick New Area" 10
keys Escape
wait_for "Quit Vireon?" 10 && keys y
wait_rc 15
rc=$(cat "$tmp/rc" 2>/dev/null)
[ -n "$rc" ] && [ "$rc" != 34 ] && ! grep -q "already closed" "$tmp/cfg/"*.log "$tmp/home/"*.log 2>/dev/null
check "the program quit normally (exit code $rc)" $?
exit $fail
