#!/usr/bin/env bash
# The header editor in a terminal, on new netmails of an area whose address is
# 1:100/5: an address typed without zone, an address macro, and Internet
# addresses sent through the area's gate (one too long for the name field).
# Each message is checked as stored in the *.MSG base.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
net=$tmp/cfg/net
mkdir -p "$net" "$tmp/run" "$tmp/home"
cat >"$tmp/editor.sh" <<'EOF'
#!/bin/sh
echo "Typed by the editor." >>"$1"
EOF
chmod +x "$tmp/editor.sh"
printf 'Hello Joe.\n' >"$tmp/first.txt"
"$msgtool" save "$net" --type=net --ctrl from="Ann Sender" to="Joe Sysop" subject="Hello" \
    orig=1:100/7 dest=1:100/5 text="$tmp/first.txt" >/dev/null || die "first netmail"
# Typed names are not looked up in a nodelist (there is none); the gate has an
# address and no name.
cat >"$tmp/cfg/vrn2.cfg" <<EOF
USERNAME Joe Sysop
ADDRESS 1:100/5
ORIGIN Test point of Joe
EDITOR $tmp/editor.sh @FILE
EDITBUILTIN No
ADDRESSEENET No
ADDRMACRO bob,Bob Macro,1:100/77,"Macro subject",Cra
GATEWAYINET 1:100/99
AREADEF NETMAIL "Netmail" 0 NET FTS1 "$net" 1:100/5
EOF

dump() { "$msgtool" dump "$net" "$1" --type=net; }
newest() { "$msgtool" list "$net" | sort -n | tail -1; }
# The message begun last, once it is stored: the screen may move on a moment before.
newer() { [ "$(newest)" -gt "$before" ]; }
new_dump() { wait_until 20 newer && dump "$(newest)"; }
# The header rows of the screen: the to-name field is row 3, the subject row 4;
# addresses start at column 44.
begin_message() {  # description
    before=$(newest)
    keys e
    wait_for "Edit Header Data" 15 && wait_cursor "8 3" 10 ||
        { check "$1: the form starts in the to-name field" 1; return 1; }
}
# Accepts the form from the subject field, then the editor and the save menu.
finish_message() {  # description
    keys Enter
    wait_for "External Editor" 15 || { check "$1: the editing menu after the form" 1; return 1; }
    keys Enter
    wait_for "Save these" 20 || { check "$1: the save menu after the editor" 1; return 1; }
    keys Enter
    wait_gone "Save these" 20 && wait_for " Subj : Hello" 10
}

start_program 80 25
wait_for "Netmail" 20 || die "area list"
keys Enter
wait_for " Subj : Hello" 20 || die "reading the netmail area"

# ---- an address without zone takes the area's zone and point 0 --------------------
before=$(newest)
begin_message "short address" && {
    # The header shows the new message (local, unsent), not the one read before.
    screen_lines | sed -n 2p | grep -q ' Loc' && ! screen_lines | sed -n 2p | grep -q 'Rcv'
    check "short address: the header shows the new message's attributes" $?
    keys -l "Carl Target"
    keys Enter
    wait_cursor "44 3" 10
    check "short address: Enter moves to the to-address field" $?
    keys -l "2/3"
    keys Enter
    wait_cursor "8 4" 10
    check "short address: then to the subject" $?
    keys -l "Typed address"
    finish_message "short address"
}
n=$(newest)
d=$(dump "$n")
[ "$n" -gt "$before" ] && grep -qx "to=Carl Target" <<<"$d" && grep -qx "dest=1:2/3" <<<"$d" &&
    grep -qx "subject=Typed address" <<<"$d"
check "short address: stored to Carl Target at 1:2/3" $?
grep -qxF "^AINTL 1:2/3 1:100/5" <<<"$d" && ! grep -q '^\^ATOPT' <<<"$d"
check "short address: zone 1 in the INTL line, point 0 (no TOPT)" $?

# ---- an address macro fills name, address, subject and attributes ------------------
begin_message "macro" && {
    keys -l "bob"
    keys Enter
    # The cursor lands on the subject, after the macro's subject.
    wait_cursor "21 4" 10
    check "macro: the cursor stands after the macro's subject" $?
    line_with " To   : " | grep -q "Bob Macro  *1:100/77"
    check "macro: name and address in the form" $?
    finish_message "macro"
}
d=$(new_dump)
grep -qx "to=Bob Macro" <<<"$d" && grep -qx "dest=1:100/77" <<<"$d" &&
    grep -qx "subject=Macro subject" <<<"$d" && grep -qE '^attr=.*Cra' <<<"$d"
check "macro: stored to Bob Macro at 1:100/77, the macro's subject, Crash" $?

# ---- Internet addresses through the gate --------------------------------------------
# The name field holds 34 characters: a longer address goes to the gate as UUCP
# with the address in the text's To: line; a shorter one is the name itself.
inet_cases=(
    "somebody.with.a.long.name@example.org|UUCP|yes"
    "short.name@example.org|short.name@example.org|no"
)
for c in "${inet_cases[@]}"; do
    IFS='|' read -r typed want_to want_line <<<"$c"
    begin_message "$typed" && {
        keys -l "$typed"
        keys Enter
        wait_cursor "8 4" 10 && line_with " To   : " | grep -q "1:100/99"
        check "$typed: the gate's address, cursor on the subject" $?
        keys -l "Mail to $typed"
        finish_message "$typed"
    }
    d=$(new_dump)
    grep -qx "to=$want_to" <<<"$d" && grep -qx "dest=1:100/99" <<<"$d"
    check "$typed: stored to '$want_to' at the gate 1:100/99" $?
    if [ "$want_line" = yes ]; then
        grep -qxF "To: $typed" <<<"$d"
    else
        ! grep -q '^To: ' <<<"$d"
    fi
    check "$typed: To: line in the text: $want_line" $?
done

# ---- Ctrl-Enter in the name field splits a trailing address as Enter does ---------
begin_message "ctrl-enter" && {
    keys -l "Anna Boss 1:280/464"
    keys -l $'\e[13;5u'
    wait_for "External Editor" 15 || check "ctrl-enter: the editing menu after the form" 1
    keys Enter
    wait_for "Save these" 20 || check "ctrl-enter: the save menu after the editor" 1
    keys Enter
    wait_gone "Save these" 20
}
d=$(new_dump)
grep -qx "to=Anna Boss" <<<"$d" && grep -qx "dest=1:280/464" <<<"$d"
check "ctrl-enter: stored to Anna Boss at 1:280/464" $?

keys C-q
# The exit code tells that netmail was written.
wait_rc 15 && [ "$(cat "$tmp/rc")" = 2 ]
check "exit code 2 (got $(cat "$tmp/rc" 2>/dev/null))" $?
exit $fail
