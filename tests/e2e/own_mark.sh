#!/usr/bin/env bash
# The mark after the program name on the status line ("Vireon/2²3.0.1") says
# that the message the reader shows was written by this program (its PID or
# tearline names it). In a terminal: it shows on such a message, not on
# someone else's, and writing a reply to someone else's message does not
# bring it up, in the editor nor back in the reader.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
echo_dir=$tmp/cfg/echo
mkdir -p "$echo_dir" "$tmp/run" "$tmp/home"
printf 'Written elsewhere.\n\n--- GoldED+/LNX 1.1.5\n * Origin: Another system (2:280/9)\n' \
    >"$tmp/other.txt"
printf 'Written here.\n' >"$tmp/mine.txt"
"$msgtool" save "$echo_dir" --type=echo from="Ann Other" to="All" subject="Not ours" \
    orig=2:280/9 text="$tmp/other.txt" >/dev/null || die "someone else's message"
"$msgtool" save "$echo_dir" --type=echo --ctrl from="Joe Sysop" to="All" subject="Ours" \
    orig=2:280/1 text="$tmp/mine.txt" >/dev/null || die "own message"
cat >"$tmp/cfg/vrn2.cfg" <<EOF
USERNAME Joe Sysop
ADDRESS 2:280/1
ORIGIN Test point of Joe
HOMEPATH $tmp/home
AREASCAN *
AREADEF TEST.ECHO "Test echo" 0 ECHO FTS1 "$echo_dir" 2:280/1
EOF

status() { screen_lines | tail -1; }
marked() { [[ "$(status)" == *"Vireon/2²3.0.1"* ]]; }
unmarked() { [[ "$(status)" == *"Vireon/2 3.0.1"* ]]; }
# The program name is painted with the clock: once the clock has moved on,
# the mark shown is the one of the screen as it stands.
clock_of() { status | grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}' | tail -1; }
clock_moved() { [ "$(clock_of)" != "$1" ]; }
repainted() { wait_until 5 clock_moved "$(clock_of)"; }

start_program 80 24
wait_re ' Test echo +[0-9]+ ' 20
check "area list" $?
keys Home
keys -l TEST.ECHO
keys Enter
wait_for " Subj : Not ours" 20 && repainted && unmarked
check "someone else's message: no mark" $?

keys Right
wait_for " Subj : Ours" 10 && repainted && marked
check "a message of this program: the mark" $?

keys Left
wait_for " Subj : Not ours" 10 && repainted && unmarked
check "back on someone else's message the mark clears" $?

# The reply carries this program's tearline and PID: they are not the message
# the reader shows.
keys r
accept_header && wait_for "Internal Editor" 10 && keys Enter
wait_re 'Edit [0-9]+,[0-9]+\.' 10
check "the editor holds a reply to someone else's message" $?
# The status line is drawn again after the typing: the column it shows says so.
keys Home
keys -l "A reply line."
wait_re 'Edit [0-9]+,14\.' 10 && repainted && unmarked
check "no mark while the reply is written" $?
keys M-s
wait_for "Yes, it's great stuff" 10 && keys Enter
wait_for " Subj : Not ours" 10 && repainted && unmarked
check "none back on someone else's message after saving" $?
[ "$("$msgtool" list "$echo_dir" | wc -l)" -eq 3 ]
check "the reply is stored" $?

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15
check "leaves" $?
exit $fail
