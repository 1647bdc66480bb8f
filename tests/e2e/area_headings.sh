#!/usr/bin/env bash
# Area headings (AREASEP) under the default area order, which puts areas with
# unread mail first: at start-up and after a scan that brought new mail each
# heading stands directly above the areas configured below it.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
make_areas "AREAORDER FYTUE"

# The list's rows: headings as "=name", areas by echo id, in screen order.
list_rows() {
    screen_lines | sed -n '3,$p' | sed '$d' | while IFS= read -r l; do
        case $l in
            *"Netmail areas"*) echo "=Netmail" ;;
            *"Echomail areas"*) echo "=Echomail" ;;
            *) grep -oE '(NETMAIL|JAM\.ECHO|TEST\.ECHO) *│?$' <<<"$l" | sed 's/ *│\?$//' ;;
        esac
    done | tr '\n' ' '
}
headed() { [[ "$(list_rows)" =~ ^=Netmail\ NETMAIL\ =Echomail\ (JAM\.ECHO\ TEST\.ECHO|TEST\.ECHO\ JAM\.ECHO)\ $ ]]; }

start_program 80 24
wait_re 'Crash netmail +[0-9]' 20 || die "area list after the start-up scan"
wait_until 10 headed
rc=$?; check "at start-up each heading stands above its areas: $(list_rows)" $rc

printf 'Late news.\n' >"$tmp/late.txt"
crash_write "$tmp/late.txt" FROMNAME "Late Poster" FROMADDR 2:200/200 TONAME "All" \
    SUBJECT "Echo four" AREA TEST.ECHO ORIGIN "Late origin"
crash_toss
keys M-s
wait_for " Scan Areas " 10 && keys a
wait_gone " Scan Areas " 10
wait_re 'Crash echo +4' 10
check "the scan counts the new message" $?
headed
rc=$?; check "after the scan each heading still stands above its areas: $(list_rows)" $rc

keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15
[ "$fail" = 0 ] && echo "area_headings: all passed"
exit $fail
