#!/usr/bin/env bash
# External utilities, the user list and the PATH report in a terminal: a
# utility that writes the message file changes the text shown and nothing
# stored; a subject made to end a shell command stays one word; a utility
# number without an entry beeps; the reports of an echo area are written with
# each sender and each address once.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
home=$tmp/home
make_areas "HOMEPATH $home
VIREKEYS $tmp/cfg/keys.cfg
UTILITYCOMMAND 1 -READBACK -WITHOUTCONTROL -CONTINUE -NOERRORPAUSE echo Rewritten UTILDONE >@file
UTILITYCOMMAND 2 -NOREADBACK -CONTINUE -NOERRORPAUSE echo @subject >>@path/subjects.txt
UTILITYCOMMAND 4 -NOREADBACK -CONTINUE -NOERRORPAUSE cat @tmpfile >>@path/copies.txt"
printf '@1 ReadUtility01\n@2 ReadUtility02\n@3 ReadUtility03\n@4 ReadUtility04\n' >"$tmp/cfg/keys.cfg"
# Two more senders: one at another address with a subject that would end a
# shell command, and Carol again (the newest message).
printf 'Quoting test.\n' >"$tmp/toss/z.txt"
crash_write "$tmp/toss/z.txt" FROMNAME "Zoe Far" FROMADDR 2:200/300 TONAME "All" \
    SUBJECT "'; touch pwned #" AREA TEST.ECHO ORIGIN "Zoe's origin"
# A subject quoted for the POSIX shell that fish would end early (a backslash
# escapes a quote there even inside single quotes).
printf 'Fish bait.\n' >"$tmp/toss/f.txt"
crash_write "$tmp/toss/f.txt" FROMNAME "Zoe Far" FROMADDR 2:200/300 TONAME "All" \
    SUBJECT "x\\';touch PWNED;#" AREA TEST.ECHO ORIGIN "Zoe's origin"
printf 'Me again.\n' >"$tmp/toss/c.txt"
crash_write "$tmp/toss/c.txt" FROMNAME "Carol Echo" FROMADDR 2:200/200 TONAME "All" \
    SUBJECT "Carol again" AREA TEST.ECHO ORIGIN "Carol's origin"
crash_toss
echo_dir=$tmp/cfg/echo

dump() { "$msgtool" dump "$echo_dir" "$1" --type=echo; }
msg_with_subject() {  # subject: its message number
    local n
    for n in $("$msgtool" list "$echo_dir"); do
        dump "$n" | grep -qxF "subject=$1" && echo "$n"
    done | head -1
}
goto_subject() {  # subject: Right until the reader shows it
    local i
    for ((i = 0; i < 12; i++)); do
        screen | grep -qF " Subj : $1" && return 0
        keys Right
        wait_for " Subj : $1" 1 && return 0
    done
    return 1
}
# A report's file name typed into the question, which offers a name of its own.
report() {  # key, question, file name
    keys "$1"
    wait_for "$2" 10 || return 1
    keys C-y  # the offered name goes
    keys -l "$3"
    keys Enter
    wait_gone "$2" 10 && wait_until 10 test -s "$home/$3"
}

# The user's shells are fish and tcsh: command lines still go to /bin/sh.
run_as="env SHELL=/usr/bin/fish COMSPEC=/usr/bin/tcsh"
start_program 80 25
wait_for "Crash echo" 20 || die "area list"
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : Echo one" 20 || die "reading TEST.ECHO"

# ---- a utility that edits the message file ------------------------------------------
keys M-1
wait_for "Rewritten UTILDONE" 20 && ! screen | grep -q "WRAPEND"
check "utility 1: the text read back is shown" $?
screen_lines | grep -qx -- "--- CrashWrite II/Linux 1.7" &&
    screen_lines | grep -qx " \* Origin: Carol's origin (2:200/200.0)"
check "utility 1: tearline and origin added back" $?
wait_for " Subj : Echo one" 5
check "utility 1: still on the same message" $?
d=$(dump "$(msg_with_subject "Echo one")")
grep -q "WRAPEND" <<<"$d" && ! grep -q "UTILDONE" <<<"$d"
check "utility 1: the stored message is unchanged" $?

# ---- a subject that would end the command --------------------------------------------
goto_subject "'; touch pwned #" || die "Zoe's message"
keys M-2
wait_until 20 test -s "$home/subjects.txt"
check "utility 2: ran" $?
[ "$(cat "$home/subjects.txt" 2>/dev/null)" = "'; touch pwned #" ]
check "utility 2: the subject arrived as one word ($(cat "$home/subjects.txt" 2>/dev/null))" $?
[ -z "$(find "$tmp" -name pwned)" ]
check "utility 2: no command of the subject ran" $?

goto_subject "x\\';touch PWNED;#" || die "the fish bait"
keys M-2
wait_until 20 eval '[ "$(wc -l <"$home/subjects.txt")" -ge 2 ]'
[ "$(tail -1 "$home/subjects.txt" 2>/dev/null)" = "x\\';touch PWNED;#" ] && [ -z "$(find "$tmp" -name PWNED)" ]
check "utility 2 under SHELL=fish: the subject stayed one word, nothing ran ($(tail -1 "$home/subjects.txt"))" $?

# ---- a utility given a temporary copy ------------------------------------------------
keys M-4
wait_until 20 test -s "$home/copies.txt"
check "utility 4: ran on the temporary copy" $?
[ -z "$(find "$home" -name 'VRNTMP*')" ]
check "utility 4: the temporary copy is gone without read-back ($(ls "$home" | tr "\n" " "))" $?
[ "$(stat -c %a "$home/vireon.msg" 2>/dev/null)" = 600 ]
check "the message file is the owner's alone ($(stat -c %a "$home/vireon.msg" 2>/dev/null))" $?

# ---- a utility number without an entry ----------------------------------------------
bells=$(bell_count)
keys M-3
wait_bell "$bells" 10
check "utility 3 (none configured): a beep" $?

# ---- the reports, from the newest message down to the first --------------------------
keys C-Home
wait_for " Subj : Echo one" 10 || die "back to the first message"
report C-l "Userlist filename?" users.txt
check "user list: written" $?
users=$(tr -d '\r' <"$home/users.txt" 2>/dev/null)
[ "$(wc -l <<<"$users")" -eq 4 ] && [ "$(grep -c '^Echo, Carol ' <<<"$users")" -eq 1 ] &&
    grep -qE '^Far, Zoe +2:200/300' <<<"$users" && grep -qE '^Third, Eve +2:200/200' <<<"$users" &&
    grep -qE '^Writer, Dave +2:200/200' <<<"$users"
check "user list: each sender once, last name first" $?
[ "$(head -1 <<<"$users" | cut -c1-36 | sed 's/ *$//')" = "Echo, Carol" ] &&
    [ "$(head -1 <<<"$users" | cut -c37- | sed 's/^ *//')" = "2:200/200@fidonet" ]
check "user list: 36 columns of name, then the address ($(head -1 <<<"$users"))" $?

report C-k "Generating PATH report" paths.txt
check "PATH report: written" $?
paths=$(cat "$home/paths.txt" 2>/dev/null)
[ "$(wc -l <<<"$paths")" -eq 2 ] &&
    sed -n 1p <<<"$paths" | grep -qE '^Carol_Echo  2:200/200  .*200/100' &&
    sed -n 2p <<<"$paths" | grep -qE '^Zoe_Far  2:200/300  .*200/100'
check "PATH report: each address once, newest first, with its PATH" $?

keys C-q
# The exit code tells that nothing was written.
wait_rc 15 && [ "$(cat "$tmp/rc")" = 0 ]
check "exit code 0 (got $(cat "$tmp/rc" 2>/dev/null))" $?
exit $fail
