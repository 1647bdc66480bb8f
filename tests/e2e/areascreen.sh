#!/usr/bin/env bash
# The area selection screen in a terminal, on areas a real tosser filled:
# separators, the columns and their marks, moving the bar by keys and by typing,
# marking, beeps; at 80x24 and 200x60.
set -u
bin=${VRN2_BIN:?VRN2_BIN not set}
tmp=$(mktemp -d)
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
trap 'stop_program; rm -rf "$tmp"' EXIT
unset VRN2 VIREON VRN VRNCMD
export LC_ALL=C.UTF-8
make_areas 'PERSONALSTARTSCAN STARTUP'
c="$tmp/cfg"

status() { screen_lines | tail -1; }
# The echo id the status line names: the area under the bar.
on_area() { status | sed -n 's/^.*│ \([^ :]*\): .*$/\1/p'; }
wait_on() {  # echo id, seconds
    local i
    for ((i = 0; i < $2 * 10; i++)); do [ "$(on_area)" = "$1" ] && return 0; sleep 0.1; done
    return 1
}
# The header line: the title, then the search text.
title_line() { screen_lines | sed -n 1p; }
wait_title() {  # search text, seconds (the title's closing blank is cut with the empty text)
    local i l
    for ((i = 0; i < $2 * 10; i++)); do
        l=$(title_line)
        [ "$l" = "$title$1" ] || [ "$l" = "$title ${1}" ] && return 0
        sleep 0.1
    done
    return 1
}
# Row of an area: number, mark, description, counts, echo id.
row() { line_with " $1" | sed 's/^│//; s/[│↑↓ ]*$//'; }

# ---- 80x24 ---------------------------------------------------------------------
start_program 80 24
wait_for "Crash echo" 20
check "area list shown" $?
title=$(title_line)
head=$(screen_lines | sed -n 2p)
grep -qE '^┌─Area─Description─+Msgs─+New──EchoID─+Grp─┐$' <<<"$head"
check "column headings in the frame: $head" $?
# Separators are headings without numbers; areas are numbered 1, 2, 3 in list order.
list=$(screen_lines | sed -n '3,8p' | sed 's/[ ↑↓]*$//')
expected="│──────Netmail areas─*
│   1[ ►] Crash netmail .*NETMAIL
│──────Echomail areas─*
│   2[ ►] Jam echo .*JAM.ECHO
│   3[ ►] Crash echo .*TEST.ECHO"
ok=0
while IFS= read -r re; do
    IFS= read -r got <&3 || { ok=1; break; }
    grep -qE "^${re}$" <<<"$got" || { echo "  line '$got' !~ '$re'"; ok=1; }
done <<<"$expected" 3<<<"$list"
check "separators and numbered areas in list order" $ok
# Movement keys pass over the separators: the bar never rests on a heading.
moves=(
    "Home|Up|NETMAIL"
    "Home|Down|JAM.ECHO"
    "End|Up|JAM.ECHO"
    "End|PPage|NETMAIL"
    "Home|NPage|TEST.ECHO"
)
for m in "${moves[@]}"; do
    IFS='|' read -r first then want <<<"$m"
    keys "$first" "$then"
    wait_on "$want" 5
    rc=$?; check "$first then $then: bar on $want (on $(on_area))" $rc
done

# Typing moves the bar: numbers, echo-id beginnings, then any part of the echo id.
# Backspace back to an empty text sorts the list as configured again.
typing=(
    "Home|NETMAIL|3|TEST.ECHO"
    "End|TEST.ECHO|2|JAM.ECHO"
    "End|TEST.ECHO|1|NETMAIL"
    "Home|NETMAIL|9|NETMAIL"
    "Home|NETMAIL|jam|JAM.ECHO"
    "Home|NETMAIL|te|TEST.ECHO"
    "Home|NETMAIL|st.e|TEST.ECHO"
    "End|TEST.ECHO|mail|NETMAIL"
)
for t in "${typing[@]}"; do
    IFS='|' read -r from from_id typed want <<<"$t"
    keys "$from"
    wait_on "$from_id" 5 || { check "$from before '$typed'" 1; continue; }
    keys -l "$typed"
    wait_title "${typed^^}" 5
    check "'$typed' shown as the search text after the title" $?
    wait_on "$want" 5
    rc=$?; check "'$typed' puts the bar on $want (on $(on_area))" $rc
    for ((i = 0; i < ${#typed}; i++)); do keys BSpace; done
    wait_title "" 5 && screen_lines | sed -n 3p | grep -q '^│─*Netmail areas' 
    check "'$typed' erased: list in configured order again" $?
done
n=$(bell_count)
keys Home BSpace
sleep 0.5
[ "$(on_area)" = NETMAIL ] && [ "$(bell_count)" = "$n" ]
check "Backspace on an empty search text: no move, no beep" $?

# An unbound key beeps and leaves the screen as it was.
before=$(screen_lines | sed -n '1,8p')
n=$(bell_count)
keys C-e
wait_bell "$n" 5
check "unbound key beeps" $?
[ "$(screen_lines | sed -n '1,8p')" = "$before" ] && [ "$(on_area)" = NETMAIL ]
check "screen unchanged after the beep" $?

# Marking: column M shows the current mark set, which the start-up scan filled
# with the areas that have new mail; Alt-T flips the mark and moves the bar on.
marked() { row "$1" | grep -qE '^ *[0-9]+►'; }
marked "Crash netmail" && marked "Jam echo" && marked "Crash echo"
check "areas with new mail start marked" $?
keys Home
wait_on NETMAIL 5
keys M-t
wait_on JAM.ECHO 5
check "toggling the mark moves the bar down" $?
for ((i = 0; i < 50; i++)); do marked "Crash netmail" || break; sleep 0.1; done
! marked "Crash netmail" && marked "Jam echo"
check "the mark goes from the toggled area only" $?
keys Home M-t
for ((i = 0; i < 50; i++)); do marked "Crash netmail" && break; sleep 0.1; done
marked "Crash netmail"
check "toggled again: the mark is back" $?

# ---- 200x60 -------------------------------------------------------------------
start_program 200 60
wait_for "Crash echo" 20
check "area list at 200x60" $?
head=$(screen_lines | sed -n 2p)
[ "${#head}" = 200 ] && grep -qE '^┌─Area─Description─+Msgs─+New──EchoID─+Grp─┐$' <<<"$head"
check "frame and headings over the full width (${#head})" $?
bottom=$(screen_lines | sed -n 59p)
[ "${#bottom}" = 200 ] && grep -qE '^└─+┘$' <<<"$bottom"
check "frame down to the row above the status line" $?
[ "$(screen_lines | sed -n 60p)" = "$(status)" ] && [ -n "$(on_area)" ]
check "status line on row 60" $?
r=$(row "Crash echo")
grep -qE '3[ ►] Crash echo {100,}.*TEST.ECHO' <<<"$r"
check "description column widened: '$r'" $?
keys 2
wait_on JAM.ECHO 5
check "typing a number moves the bar at 200x60" $?

[ "$fail" = 0 ] && echo "area screen: all passed"
exit $fail
