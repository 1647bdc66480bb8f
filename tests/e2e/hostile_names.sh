#!/usr/bin/env bash
# A stranger's To name that holds a line end and a cross-post line ("All", CR,
# "XC: JAM.ECHO JAM.ECHO") never makes the user's quote-reply a cross-post: the
# reply is stored once in TEST.ECHO, the name's bytes as text on the quote
# line, and the JAM area gets no copy.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

jamtool=$(need_tool vrn_jamtool) || exit 1
msgtool=$(need_tool vrn_msgtool) || exit 1
make_areas
printf 'Read this and answer.\n' >"$tmp/toss/h.txt"
crash_write "$tmp/toss/h.txt" FROMNAME "Mallory Stranger" FROMADDR 2:200/300 \
    TONAME $'All\rXC: JAM.ECHO JAM.ECHO' SUBJECT "Answer me" AREA TEST.ECHO ORIGIN "Mallory"
crash_toss

echo_dir=$tmp/cfg/echo
jam_count() { "$jamtool" "$tmp/cfg/jam/jamecho" 4 list 2>/dev/null | wc -l; }
count() { "$msgtool" list "$echo_dir" | wc -l; }
jam_before=$(jam_count)
echo_before=$(count)

start_program 80 25
open_test_echo || die "reading TEST.ECHO"
for ((i = 0; i < 12; i++)); do
    screen | grep -qF " Subj : Answer me" && break
    keys Right
    wait_for " Subj : Answer me" 1 && break
done
wait_for " Subj : Answer me" 5 || die "the stranger's message"

keys q
accept_header || die "the header form"
wait_for "Internal Editor" 10 || die "the editing menu"
keys Enter
wait_re 'Edit [0-9]+,[0-9]+\.' 10 || die "the internal editor"
keys M-s
wait_for "Yes, it's great stuff" 10 || die "the save menu"
keys Enter
wait_for "Read All - Msg" 20 || die "back in the reader after the save"
keys C-q
wait_rc 15 || die "the program did not end"

[ "$(jam_count)" -eq "$jam_before" ]
check "no copy in JAM.ECHO ($(jam_count)/$jam_before)" $?
[ "$(count)" -eq $((echo_before + 1)) ]
check "the reply is stored once in TEST.ECHO ($(count)/$echo_before)" $?
n=$("$msgtool" list "$echo_dir" | sort -n | tail -1)
d=$("$msgtool" dump "$echo_dir" "$n" --type=echo)
! grep -qiE '^(XC|XP|CC):|Crossposted' <<<"$d" && grep -qF 'XC: JAM.ECHO JAM.ECHO' <<<"$d"
check "the name's cross-post words are text inside the quote line" $?
exit $fail
