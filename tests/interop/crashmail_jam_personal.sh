#!/usr/bin/env bash
# A JAM area tossed by crashmail, whose index CRCs are not those of the
# lowercased To names: the personal-mail scan (Alt-P, all areas) still finds
# the messages addressed to the user there, in any letter case, and no other.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

make_areas 'AREADEF CRASH.JAM "Crash jam" 0 ECHO JAM "'"$tmp"'/cfg/cjam/crash" 2:200/100'
mkdir -p "$tmp/cfg/cjam"
echo "AREA \"CRASH.JAM\" 2:200/100.0 JAM \"$tmp/cfg/cjam/crash\"" >>"$tmp/toss/crashmail.prefs"
printf 'Tossed into JAM.\n' >"$tmp/toss/cj.txt"
for to in "All" "Joe Sysop" "Someone Else" "joe sysop" "All"; do
    crash_write "$tmp/toss/cj.txt" FROMNAME "Ida Tosser" FROMADDR 2:200/200 TONAME "$to" \
        SUBJECT "To $to" AREA CRASH.JAM ORIGIN "Ida's origin"
done
crash_toss
[ -f "$tmp/cfg/cjam/crash.jdx" ] || die "crashmail wrote no JAM base: $(cat "$tmp/toss/toss.out")"

start_program 80 25
wait_re ' Crash jam +[0-9]+ ' 20 || die "area list"
# The *.MSG areas of the configuration hold 3 personal mails in 2 areas.
keys M-p
wait_for " Scan PM " 10 && keys a
wait_for " Found 5 personal mails in 3 areas " 20
check "the scan finds the 2 personal mails of the crashmail JAM area besides the 3 others" $?
keys Escape
wait_gone " Found " 10
keys Home
keys -l CRASH.JAM
wait_re 'CRASH\.JAM: 5 msgs, [0-9]+ unread, 2 personal' 10
check "the status line counts the JAM area's 2 personal mails" $?
exit $fail
