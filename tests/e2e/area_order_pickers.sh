#!/usr/bin/env bash
# The area pickers show one order and one numbering: under an area order that
# puts areas with unread mail first, an area read to its end moves down in the
# list of areas shown next, and the copy picker opened from a message after
# that lists the areas in that order with those numbers.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
make_areas "AREAORDER Y"
# No headings: the order alone places the areas.
sed -i '/^AREASEP/d' "$tmp/cfg/vrn2.cfg"

# The numbered rows of the picker on the screen, "number echo-id" each.
numbered_rows() {
    screen_lines | sed -nE 's/^│ *([0-9]+).* (NETMAIL|JAM\.ECHO|TEST\.ECHO)( .*)?$/\1 \2/p' | tr '\n' ' '
}

start_program 100 30
wait_re ' Crash echo +[0-9]+ ' 20 || die "area list after the start-up scan"
# Every area has unread mail: the configuration's order.
in_order() { [ "$(numbered_rows)" = "1 NETMAIL 2 JAM.ECHO 3 TEST.ECHO " ]; }
wait_until 10 in_order
rc=$?  # before the description runs its own commands
check "at start-up the configuration's order: $(numbered_rows)" $rc

# Both netmails read: the netmail area has no unread mail left.
keys Home
keys -l NETMAIL
keys Enter
wait_for " Subj : Netmail one" 20 && keys Right
wait_for " Subj : Netmail two" 10
check "both netmails read" $?
keys Escape
wait_for "Pick New Area" 10
check "back in the area list" $?
read_last() { [ "$(numbered_rows)" = "1 JAM.ECHO 2 TEST.ECHO 3 NETMAIL " ]; }
wait_until 10 read_last
rc=$?
check "the area list shows the netmail area, read, last: $(numbered_rows)" $rc
list=$(numbered_rows)

keys -l TEST.ECHO
keys Enter
wait_re ' Subj : Echo (one|two)' 20
check "reading TEST.ECHO" $?
keys m
wait_for "Copy    Msg" 10 && keys c
wait_for ">>Copy To Area:" 10
check "the copy picker opens" $?
picker=$(numbered_rows)
[ "$picker" = "$list" ]
check "the copy picker has the list's order and numbers: $picker" $?
keys Escape
wait_gone ">>Copy To Area:" 10

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15
exit $fail
