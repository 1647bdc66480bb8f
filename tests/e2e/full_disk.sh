#!/usr/bin/env bash
# A save into a base on a full disk: the *.MSG echo area lies on a small
# filesystem filled to its last block (a tmpfs in a user and mount namespace
# of the test's own, so no root is needed; skipped where the system allows no
# such namespace). The save is refused on the screen, nothing of it reaches
# the base, the typed text is offered at the next write and stored in the JAM
# area, a move onto the full disk keeps the message where it was, and the exit
# code carries the not-stored bit.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

make_areas
c="$tmp/cfg"
mkdir -p "$tmp/probe"
if ! unshare -rm sh -c 'mount -t tmpfs -o size=64k none "$1"' sh "$tmp/probe" 2>/dev/null; then
    echo "skip: no user and mount namespace for a small filesystem here"
    exit 0
fi

# The program starts inside the namespace, with the echo area's files copied
# onto the small filesystem and the rest of it filled.
mv "$c/echo" "$c/echo.seed" && mkdir "$c/echo"
cat >"$tmp/full_fs.sh" <<'WRAP'
#!/bin/sh
dir=$1
shift
mount -t tmpfs -o size=256k none "$dir" || exit 90
cp -a "$dir.seed/." "$dir/" || exit 91
dd if=/dev/zero of="$dir/filler" bs=4096 2>/dev/null
exec "$@"
WRAP
chmod +x "$tmp/full_fs.sh"
run_as="unshare -rm $tmp/full_fs.sh $c/echo"

pid_of_program() {
    local sh
    sh=$(tmux -L "$sock" display -p -t t '#{pane_pid}')
    ps -o pid=,comm= --ppid "$sh" | awk '$2 == "vrn2" { print $1 }'
}
enter_area() {  # echo id, subject of the message it should open on
    keys Home
    keys -l "$1"
    keys Enter
    wait_for " Subj : $2" 20
}

start_program 80 24
wait_for "Crash echo" 20
check "area list comes up" $?
enter_area TEST.ECHO "Echo one"
check "the area on the full disk opens" $?
pid=$(pid_of_program)
base="/proc/$pid/root$c/echo"
[ -n "$pid" ] && [ -e "$base/filler" ] && [ "$(stat -f -c %a "$base")" = 0 ]
check "the area lies on a full filesystem ($(stat -f -c "%a of %b blocks free" "$base"))" $?
# The files of the base; the last-read file comes when the reader leaves the area.
base_files() { ls -A "$base" | grep -vx lastread | sort; }
files_before=$(base_files)

keys e
accept_header && wait_for "Internal Editor" 10 && keys Enter &&
    wait_re 'Edit [0-9]+,1\.' 10 && keys -l "Words for a disk that is full" &&
    wait_for "Words for a disk that is full" 10
check "a new message is typed" $?
keys M-s
wait_for "Yes, it's great stuff" 10 && keys Enter
wait_for "Msg NOT stored" 15
check "the save the full disk refused is said on the screen" $?
keys Enter
wait_for "Read All" 10
check "the program goes on in the reader" $?
[ "$(base_files)" = "$files_before" ] && ! grep -rqa "Words for a disk" "$base"
check "nothing of it is left in the base: $(base_files | tr '\n' ' ')" $?

# The next write offers the text again; the JAM area stores it.
keys Escape
wait_for "Jam echo" 10
enter_area JAM.ECHO "Jam first"
keys e
accept_header && wait_for "Internal Editor" 10 && keys Enter
wait_for "Unfinished message found!" 15
check "the refused text is offered at the next write" $?
keys Space
wait_for "Words for a disk that is full" 10 && keys M-s &&
    wait_for "Yes, it's great stuff" 10 && keys Enter && wait_for "Read All" 15
grep -qa "Words for a disk that is full" "$c/jam/jamecho.jdt"
check "the recovered text is stored in the JAM base" $?

# A move onto the full disk keeps the message where it was.
jam_before=$(grep -ac "A third message" "$c/jam/jamecho.jdt")
keys C-Home
wait_re "Msg .: 1 of" 10 && keys Right && wait_for " Subj : Re: Jam first" 10 && keys Right &&
    wait_for " Subj : Jam third" 10
check "the JAM message to move is shown" $?
keys m
wait_for "Forward Msg" 10 && keys m && wait_for "To Area:" 10 && keys Home && keys -l TEST.ECHO &&
    keys Enter
# The message is ours and unsent: a move asks before it takes it out.
wait_for "Delete this msg?" 10 && keys y
wait_for "was not stored in TEST.ECHO; it stays in JAM.ECHO" 15
check "the move the full disk refused is said on the screen" $?
keys Enter
wait_gone "was not stored" 10 && wait_for " Subj : Jam third" 10 && [ "$(base_files)" = "$files_before" ] &&
    [ "$(grep -ac "A third message" "$c/jam/jamecho.jdt")" = "$jam_before" ]
check "the message stays in the JAM area and nothing reaches the full base: $(base_files | tr '\n' ' ')" $?

keys M-x
wait_for "Quit Vireon?" 10 && keys y
wait_rc 20
rc=$(cat "$tmp/rc" 2>/dev/null)
[ "$rc" = 12 ]
check "exit code 12: echomail written (4) and a message not stored (8): $rc" $?
log=$(find "$c" -iname '*.log' | head -1)
grep -q "not stored in TEST.ECHO" "$log" && grep -qi "no space left" "$log"
check "the log names the refusal and the full disk" $?
exit $fail
