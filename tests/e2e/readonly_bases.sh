#!/usr/bin/env bash
# Bases the tosser owns, read by a user who may not write them: a *.MSG netmail
# and echomail area and a JAM area whose files are someone else's, with one
# message file nobody may read. Every area opens and reads without the
# lock-retry prompt, the unreadable message says why and the reader steps on
# past it, an attribute change asks first and is refused with a word, each
# area tells once that nothing is stored there, and not one byte of any base
# changes.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

make_areas 'AREADEF GONE.ECHO "Gone echo" 0 ECHO JAM "'"$tmp"'/cfg/nowhere/gone" 2:200/100'
c="$tmp/cfg"
# The user owns the configuration, the home and the working directory; the
# bases stay the tosser's (root's), readable by all and writable by none but it.
if [ "$(id -u)" = 0 ]; then
    uid=65534
    chmod 755 "$tmp"
    chown "$uid:$uid" "$c" "$c/vrn2.cfg" "$tmp/home" "$tmp/run"
    run_as="setpriv --reuid=$uid --regid=$uid --clear-groups"
else
    # Without root the files are made read-only for their owner instead.
    chmod -R a-w "$c/net" "$c/echo" "$c/jam"
fi
chmod -R go-w "$c/net" "$c/echo" "$c/jam"
lost=$(grep -l "Echo two" "$c/echo"/*.msg | head -1)
[ -n "$lost" ] || die "no message file of Echo two"
chmod 000 "$lost"
sums() { find "$c/net" "$c/echo" "$c/jam" -type f | sort | xargs cat | sha256sum; }
listing() { find "$c/net" "$c/echo" "$c/jam" | sort; }
before=$(sums)
files_before=$(listing)

status() { screen_lines | tail -1; }
enter_area() {  # echo id, subject of the message it should open on
    keys Home
    keys -l "$1"
    keys Enter
    wait_for " Subj : $2" 20
}

start_program 80 24
wait_for "Crash echo" 20
check "area list comes up" $?
! screen | grep -q "retry"
check "no lock-retry prompt at start-up" $?
wait_re 'Gone echo +n/a' 10
rc=$?  # before the description runs its own commands
check "the area whose base is missing shows as unavailable: $(line_with 'Gone echo')" $rc

enter_area TEST.ECHO "Echo one"
check "a read-only *.MSG area opens at its first message" $?
keys Right
wait_for "This message cannot be read" 10 && screen | grep -qF "$(basename "$lost")"
check "the unreadable message says why and names its file" $?
keys Right
wait_for " Subj : Echo three" 10
check "the reader steps on past it" $?
! screen | grep -q "retry"
check "no lock-retry prompt in the reader" $?
# The attribute editor asks as the writer does, and a change the base cannot
# take is said on the screen.
keys C-s
wait_for "Change Message Attributes" 10 && keys M-p && wait_for "Pvt" 10 && keys Enter &&
    wait_for "Write msg anyway?" 10
check "an attribute change in the read-only base asks first" $?
keys y
wait_for "Attributes NOT changed" 15
check "the refused attribute change is said on the screen" $?
keys Enter
wait_gone "Attributes NOT changed" 10 && wait_for " Subj : Echo three" 10
check "the reader stays on the message" $?
! screen_lines | sed -n 1,5p | grep -q Pvt
check "and shows it as stored, not private" $?
keys Escape
wait_for "Jam echo" 10

enter_area JAM.ECHO "Jam first"
check "a read-only JAM area opens and reads" $?
keys Right
wait_for " Subj : Re: Jam first" 10
check "the next JAM message reads" $?
! screen | grep -q "retry"
check "no lock-retry prompt in the JAM area" $?
keys Escape
wait_for "Crash netmail" 10
enter_area NETMAIL "Netmail one"
check "a read-only netmail area opens (its messages are to the user)" $?
keys Escape
wait_for "Crash netmail" 10
keys M-x
wait_for "Quit Vireon?" 10
keys y
wait_rc 20 && [ "$(cat "$tmp/rc")" = 0 ]
check "exit code 0" $?

[ "$(sums)" = "$before" ] && [ "$(listing)" = "$files_before" ]
check "no byte of any base written, no file made or removed" $?
log=$(find "$tmp/home" "$c" "$tmp/run" -iname '*.log' -newer "$tmp/dates" 2>/dev/null | head -1)
[ -n "$log" ]
check "the program kept its log ($log)" $?
for area in "$c/echo" "$c/net" "$c/jam/jamecho"; do
    told=$(grep -F "msgbase ${area}" "$log" | grep -c "read-only: nothing is stored")
    [ "$told" = 1 ]
    check "the read-only notice for $area is in the log once: $told" $?
done
grep -qF "$c/nowhere/gone" "$log"
check "the missing base is reported with its path" $?
exit $fail
