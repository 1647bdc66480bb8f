#!/usr/bin/env bash
# Text typed in the internal editor survives an end from outside: SIGHUP while
# the editor holds text (no autosave has run) ends the program with its exit
# code, and the next start offers the text. Two copies on one configuration
# keep their own unfinished messages: the second copy does not take what the
# first one, still running, keeps; after SIGHUP to both, a new start offers
# each of the two texts in turn and both are stored. With an external editor
# configured, a kept text is offered too and the editor starts on it; a
# hangup, or SIGKILL, while the external editor runs keeps what it wrote for
# the next start. SIGKILL at each file-changing call after the key that saves
# a message (JAM, *.MSG), up to the first after it is stored: the message is
# then in the base or offered at the next write, never neither. A link in the
# edit file's place is never written through: the text is kept beside it, and
# the program says where as it ends.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

make_areas "EDITSAVEEVERY 0"
c="$tmp/cfg"

# A second copy in the same tmux server, in window t2 (the kit drives t).
screen2() { tmux -L "$sock" capture-pane -p -t t2 2>/dev/null; }
keys2() { tmux -L "$sock" send-keys -t t2 "$@"; }
wait_for2() {
    local end
    end=$(deadline "$2")
    while ((SECONDS <= end)); do
        screen2 | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
start_second() {
    rm -f "$tmp/rc2"
    tmux -L "$sock" new-session -d -s t2 -x 80 -y 24 \
        "cd '$tmp/run' && TZ=UTC HOME='$tmp/home' '$bin' -C'$c/vrn2.cfg' 2>'$tmp/err2.txt'; echo \$? > '$tmp/rc2'; sleep 600"
}
pid_of() {  # session
    local sh
    sh=$(tmux -L "$sock" display -p -t "$1" '#{pane_pid}')
    ps -o pid=,comm= --ppid "$sh" | awk '$2 == "vrn2" { print $1 }'
}
row_of() { tmux -L "$sock" display -p -t "$1" '#{cursor_y}' 2>/dev/null; }
# From the area list into the JAM area (or from the area the program started
# in, with area_id), then into the editor of a new message.
to_editor() {  # "" or 2 (the second copy)
    local k=keys${1:-} w=wait_for${1:-}
    if [ -z "${area_id:-}" ]; then
        $w "Jam echo" 20 || return 1
        $k Home
        $k -l JAM.ECHO
        $k Enter
    fi
    $w "Read All" 20 || return 1
    # A key typed while the reader still settles on its message may be dropped.
    $k e
    $w "F10: Addressbook" 3 || { $k e && $w "F10: Addressbook" 15; } || return 1
    # The header form as it stands: from the name field Enter goes on to the
    # subject, Enter there takes the form.
    local session=t${1:-}
    [ "$session" = t ] || session=t2
    if [ "$(row_of "$session")" = 3 ]; then
        $k Enter
        wait_until 10 eval '[ "$(row_of '"$session"')" = 4 ]' || return 1
    fi
    [ -z "${new_subject:-}" ] || $k -l "$new_subject"
    $k Enter
    $w "Internal Editor" 10 || return 1
    $k Enter
}
editing() { screen | grep -qE 'Edit [0-9]+,[0-9]+\.'; }
editing2() { screen2 | grep -qE 'Edit [0-9]+,[0-9]+\.'; }
# Offered at the start of the editor: taken, saved, stored in the JAM base.
take_offered() {
    wait_for "Unfinished message found!" 15 || return 1
    keys Space
    wait_until 10 editing || return 1
    keys M-s
    wait_for "Yes, it's great stuff" 10 || return 1
    keys Enter
    wait_for "Read All" 15
}
stored() { grep -qa "$1" "$c/jam/jamecho.jdt"; }

# ---- SIGKILL in the first calls after the save key -----------------------------------------
# The tracer kills the program just before its K-th file-changing call after
# the save menu's "yes". The edit file marked unfinished means the next write
# offers the text.
killtrace=$(need_tool vrn_killtrace) || exit 1
jamtool=$(need_tool vrn_jamtool) || exit 1
tracer_pid() {
    local sh
    sh=$(tmux -L "$sock" display -p -t t '#{pane_pid}')
    ps -o pid=,comm= --ppid "$sh" | awk '$2 == "vrn_killtrace" { print $1 }'
}
offered() { grep -qs "Unfinished Message" "$c"/vireon*.msg; }
in_jam() { "$jamtool" "$c/jam/jamecho" 4 list | grep -q "|$1\$"; }
in_msg() { grep -qs "$1" "$c"/echo/*.msg; }
kill_sweep() {  # area id, check that the base holds a subject
    local k subject offers=0
    for ((k = 1; k <= 40; k++)); do
        subject="Kill $1 $k"
        run_as="'$killtrace' --after-usr1 $k" start_program 80 24 "-E$1"
        area_id=$1 new_subject=$subject to_editor && wait_until 15 editing || return 1
        keys -l "Reply killed at call $k"
        keys M-s
        wait_for "Yes, it's great stuff" 10 && kill -USR1 "$(tracer_pid)" &&
            wait_until 10 grep -q counting "$tmp/err.txt" || return 1
        keys Enter
        # Killed while it saves, else at a call after it (the quit's at the latest).
        wait_until 20 eval '[ -s "$tmp/rc" ] || screen | grep -q "Read All"'
        [ -s "$tmp/rc" ] || { keys M-x && wait_for "Quit Vireon?" 10 && keys y; }
        wait_rc 20 && [ "$(cat "$tmp/rc")" = 137 ] || return 1
        if offered; then
            offers=$((offers + 1))
            rm -f "$c"/vireon*.msg
        elif $2 "$subject"; then
            echo "$1: offered after $offers kills, stored after kill $k"
            [ "$offers" -gt 0 ]
            return
        else
            echo "$1: the message killed at call $k is neither stored nor offered"
            return 1
        fi
    done
    return 1
}
kill_sweep JAM.ECHO in_jam
check "JAM: killed after the save key, the message is stored or offered" $?
kill_sweep TEST.ECHO in_msg
check "*.MSG: killed after the save key, the message is stored or offered" $?
# Offered, the text is taken and stored once.
run_as="'$killtrace' --after-usr1 1" start_program 80 24
new_subject="Kill once more" to_editor && wait_until 15 editing && keys -l "Reply killed once more" &&
    keys M-s && wait_for "Yes, it's great stuff" 10 && kill -USR1 "$(tracer_pid)" &&
    wait_until 10 grep -q counting "$tmp/err.txt" && keys Enter && wait_rc 20 && offered
check "killed at the first call after the save key, the text is kept unfinished" $?
start_program 80 24
to_editor && wait_for "Unfinished message found!" 15 && keys Space && wait_until 10 editing &&
    wait_for "Kill once more" 10
check "the next write offers it under its subject" $?
keys M-s
wait_for "Yes, it's great stuff" 10 && keys Enter && wait_for "Read All" 15
[ "$("$jamtool" "$c/jam/jamecho" 4 list | grep -c "|Kill once more$")" = 1 ] && ! offered
check "taken, it is stored once and no longer offered" $?
keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 20

# ---- SIGHUP while the editor holds text -------------------------------------------------
start_program 80 24
new_subject="Subject kept HDRKEEP" to_editor && wait_until 15 editing
check "the editor runs" $?
keys -l "Words typed just before the hangup"
wait_for "just before the hangup" 10
check "the text is typed" $?
kill -HUP "$(pid_of t)"
wait_rc 20
rc=$(cat "$tmp/rc" 2>/dev/null)
[ "$rc" = 0 ]
check "SIGHUP ends the program through its exit steps (exit code $rc)" $?
log=$(find "$c" -iname '*.log' | head -1)
! grep -q "unfree'd" "$log"
check "no memory report at the planned end" $?

start_program 80 24
to_editor
wait_for "Unfinished message found!" 15 && keys Space && wait_until 10 editing &&
    wait_for "Subject kept HDRKEEP" 10
check "the recovered text comes back under its subject" $?
keys M-s
wait_for "Yes, it's great stuff" 10 && keys Enter && wait_for "Read All" 15
check "the next start offers the text and it is saved" $?
stored "Words typed just before the hangup"
check "the text typed before the hangup is stored" $?
grep -qa "Subject kept HDRKEEP" "$c/jam/jamecho.jhr"
check "and its subject with it" $?
keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 20
[ "$(cat "$tmp/rc" 2>/dev/null)" = 4 ]
check "exit code 4 after the recovered echomail" $?

# ---- two copies on one configuration -----------------------------------------------------
start_program 80 24
to_editor && wait_until 15 editing
check "first copy: the editor runs" $?
keys -l "Text of the first copy"
wait_for "Text of the first copy" 10
# F7 keeps the unfinished text in the copy's edit file now.
keys F7
wait_until 10 eval "grep -lq 'Text of the first copy' $c/vireon*.msg 2>/dev/null"
check "first copy: its text is kept in its edit file" $?
start_second
to_editor 2 && wait_until 15 editing2
check "second copy: the editor runs" $?
! screen2 | grep -qF "Unfinished message found!"
check "second copy: the running first copy's text is not offered" $?
keys2 -l "Text of the second copy"
wait_for2 "Text of the second copy" 10
check "second copy: its text is typed" $?
kill -HUP "$(pid_of t)" "$(pid_of t2)"
wait_rc 20 && wait_until 20 test -s "$tmp/rc2"
check "both copies ended" $?
files=$(grep -l "Unfinished Message" "$c"/vireon*.msg 2>/dev/null | wc -l)
[ "$files" = 2 ]
check "each copy left its own unfinished message ($files files)" $?
modes=$(stat -c %a "$c"/vireon*.msg 2>/dev/null | sort -u)
[ "$modes" = 600 ]
check "the edit files are the user's alone (mode $modes)" $?

start_program 80 24
to_editor && take_offered
check "a new start offers one text" $?
keys e
accept_header && wait_for "Internal Editor" 10 && keys Enter
take_offered
check "and the other at the next write" $?
stored "Text of the first copy" && stored "Text of the second copy"
check "both texts are stored" $?
left=$(grep -l "Unfinished Message" "$c"/vireon*.msg 2>/dev/null | wc -l)
[ "$left" = 0 ]
check "no unfinished message is left ($left)" $?
keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 20

# ---- a link in the edit file's place -----------------------------------------------------
# Nothing is written through it: SIGHUP keeps the text in a file beside it,
# and the lines the program prints as it ends name that file.
rm -f "$c/vireon.msg"
ln -s "$tmp/not-mine" "$c/vireon.msg"
start_program 80 24
to_editor && wait_until 15 editing
check "linked edit file: the editor runs" $?
keys -l "Words kept beside the link"
wait_for "Words kept beside the link" 10
kill -HUP "$(pid_of t)"
wait_rc 20
kept=$(grep -l "Words kept beside the link" "$c"/vireon.msg.kept-* 2>/dev/null | head -1)
[ -n "$kept" ] && [ -L "$c/vireon.msg" ] && [ ! -e "$tmp/not-mine" ]
check "SIGHUP keeps the text beside the link, never through it (${kept:-nowhere})" $?
joined() { tmux -L "$sock" capture-pane -pJ -t t 2>/dev/null | grep -qF -- "kept in $kept"; }
[ -n "$kept" ] && wait_until 10 joined
check "the screen says where the text was kept" $?
rm -f "$c/vireon.msg" "$kept"

# ---- an external editor ------------------------------------------------------------------
# A text kept at an end from outside is offered before the external editor
# starts; taken, the editor starts on it and what it adds is stored with it.
start_program 80 24
to_editor && wait_until 15 editing
keys -l "Kept for the external editor"
wait_for "Kept for the external editor" 10
check "internal editor: the text is typed" $?
kill -HUP "$(pid_of t)"
wait_rc 20 && grep -lq "Kept for the external editor" "$c"/vireon*.msg
check "SIGHUP keeps it in the edit file" $?
# The editor adds a line at the top; while $tmp/hold exists it then waits
# for the hangup.
cat >"$tmp/editor.sh" <<EOF
#!/bin/sh
cp "\$1" "$tmp/given.txt"
sed -i '1i Line the external editor added' "\$1"
[ -e "$tmp/hold" ] || exit 0
: >"$tmp/editing"
exec sleep 600
EOF
chmod +x "$tmp/editor.sh"
printf 'EDITOR %s @FILE\nEDITBUILTIN No\n' "$tmp/editor.sh" >>"$c/vrn2.cfg"
start_program 80 24
to_editor
wait_for "Unfinished message found!" 15
check "external editor: the kept text is offered first" $?
keys Space
wait_for "Yes, it's great stuff" 20 && keys Enter && wait_for "Read All" 15
check "the editor ran and the message is saved" $?
grep -q "Kept for the external editor" "$tmp/given.txt" &&
    ! grep -q "Unfinished Message" "$tmp/given.txt"
check "the external editor started on the kept text, without the marker line" $?
stored "Kept for the external editor" && stored "Line the external editor added"
check "the kept text and the editor's line are stored" $?
left=$(grep -l "Unfinished Message" "$c"/vireon*.msg 2>/dev/null | wc -l)
[ "$left" = 0 ]
check "no unfinished message is left ($left)" $?
keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 20

# A hangup while the external editor runs: what it wrote is offered at the
# next start.
descendants() { local p; for p in $(ps -o pid= --ppid "$1"); do echo "$p"; descendants "$p"; done; }
: >"$tmp/hold"
start_program 80 24
to_editor && wait_until 20 test -e "$tmp/editing"
check "the external editor runs" $?
rm -f "$tmp/hold"
program=$(pid_of t)
# shellcheck disable=SC2046
kill -HUP "$program" $(descendants "$program")
wait_rc 20
check "the hangup ends the program" $?
grep -q "Unfinished Message" "$c/vireon.msg" && grep -q "Line the external editor added" "$c/vireon.msg"
check "the external editor's text is kept as an unfinished message" $?
start_program 80 24
to_editor
wait_for "Unfinished message found!" 15 && keys Space &&
    wait_for "Yes, it's great stuff" 20 && keys Enter && wait_for "Read All" 15
check "the next start offers it and the editor runs on it" $?
given=$(grep -o "Line the external editor added" "$tmp/given.txt" | wc -l)
in_base=$(grep -ao "Line the external editor added" "$c/jam/jamecho.jdt" | wc -l)
# One line in the earlier message, two in this one.
[ "$given" = 1 ] && [ "$in_base" = 3 ]
check "the text written before the hangup is stored, the new line with it ($given, $in_base)" $?
keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 20

# SIGKILL while the external editor runs: no exit step writes the marker, yet
# the next start offers the text, and the next edit does not overwrite it.
sed -i 's/Line the external editor added/Line before the kill/' "$tmp/editor.sh"
: >"$tmp/hold"
rm -f "$tmp/editing"
start_program 80 24
to_editor && wait_until 20 test -e "$tmp/editing"
check "the external editor runs again" $?
rm -f "$tmp/hold"
program=$(pid_of t)
# shellcheck disable=SC2046
kill -KILL "$program" $(descendants "$program")
wait_rc 20
check "SIGKILL ends the program" $?
grep -q "Line before the kill" "$c/vireon.msg"
check "the edit file holds what the editor wrote" $?
start_program 80 24
to_editor
wait_for "Unfinished message found!" 15 && keys Space &&
    wait_for "Yes, it's great stuff" 20 && keys Enter && wait_for "Read All" 15
check "the next start offers it after SIGKILL and the editor runs on it" $?
grep -q "Line before the kill" "$tmp/given.txt"
check "the external editor started on the text kept from before the kill" $?
in_base=$(grep -ao "Line before the kill" "$c/jam/jamecho.jdt" | wc -l)
[ "$in_base" = 2 ]
check "the text written before the kill is stored with the new line ($in_base)" $?
marks=$(find "$c" -name 'vireon*.open' | wc -l)
[ "$marks" = 0 ]
check "stored, the text is no longer marked unfinished ($marks)" $?
keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 20
exit $fail
