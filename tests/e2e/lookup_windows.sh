#!/usr/bin/env bash
# The windows the writer opens over its screens, in a terminal: the node
# browser (Shift-F10, and a name the user list holds twice), the address-book
# picker (F10), the file picker (an attach) and a pick list of the editing
# menu. Each shows the configured list colours and its own help topic, and
# leaves the screen below exactly as it was when it closes. The key time-out
# (-T) still ends the program while one is open.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
net=$tmp/cfg/net
mkdir -p "$net" "$tmp/run" "$tmp/home"
printf 'Hello Joe.\n' >"$tmp/first.txt"
"$msgtool" save "$net" --type=net --ctrl from="Ann Sender" to="Joe Sysop" subject="Hello" \
    orig=1:100/7 dest=1:100/5 text="$tmp/first.txt" >/dev/null || die "first netmail"
# A sorted user list (lines of 60 characters and CR LF) that holds Bob Baker twice.
{
    printf '%-55s%5s\r\n' "Adams, Ann" "1:1/1"
    printf '%-55s%5s\r\n' "Baker, Bob" "1:1/2"
    printf '%-55s%5s\r\n' "Baker, Bob" "1:1/3"
    printf '%-55s%5s\r\n' "Cole, Cid" "1:1/4"
} >"$tmp/cfg/users.lst"
# Address-book records behind a header of 4096 zeros: the name at byte 20, the
# address's zone, net and node at 148 (16 bits each, little-endian), the
# Internet address at 156. Eve Net has only an Internet address.
python3 - "$tmp/home/vireuser.lst" <<'EOF'
import struct, sys
def record(name, fido, internet):
    rec = bytearray(2048)
    rec[20:20 + len(name)] = name
    rec[148:156] = struct.pack("<4H", *fido)
    rec[156:156 + len(internet)] = internet
    return bytes(rec)
open(sys.argv[1], "wb").write(bytes(4096) + record(b"Dan Diver", (1, 100, 44, 0), b"") +
                              record(b"Eve Net", (0, 0, 0, 0), b"eve@example.org"))
EOF
# A help text of the test's own: each topic names its category.
for c in 4000 4005 4007 6000; do printf '*B %s,Topic %s\n Help topic number %s.\n*E\n\n' $c $c $c; done \
    >"$tmp/cfg/help.cfg"
files=$tmp/Outbox
mkdir -p "$files"
for i in $(seq -w 1 30); do echo "file $i" >"$files/file$i.txt"; done
cat >"$tmp/cfg/vrn2.cfg" <<EOF
USERNAME Joe Sysop
ADDRESS 1:100/5
ORIGIN Test point of Joe
ORIGIN Second origin of Joe
HOMEPATH $tmp/home
EDITOR /bin/true @FILE
EDITBUILTIN No
SORTEDUSERFILE $tmp/cfg/users.lst
VIREHELP $tmp/cfg/help.cfg
COLOURSCHEME Intense
GATEWAYINET UUCP Gate,1:100/99
FILELISTSCROLLBAR Yes
AREADEF NETMAIL "Netmail" 0 NET FTS1 "$net" 1:100/5
EOF

# The whole screen, the status line's clock left out.
form_rows() { screen_lines | sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}$/--:--:--/'; }
same_rows() { [ "$(form_rows)" = "$1" ]; }
# The cells of screen row n as tmux draws them, colours included.
row_sgr() { tmux -L "$sock" capture-pane -e -p -t t | sed -n "$(($1 + 1))p"; }
cursor_hidden() { [ "$(tmux -L "$sock" display -p -t t '#{cursor_flag}')" = 0 ]; }
help_topic() {  # description, category
    keys F1
    wait_for "Help topic number $2." 10
    check "$1: F1 opens help topic $2" $?
    keys Escape
    wait_gone "Help topic number $2." 10
}
new_message() {
    keys e
    wait_for "Edit Header Data" 15 && wait_cursor "8 3" 10 || die "the header form"
}

start_program 80 25
wait_for "Netmail" 20 || die "area list"
keys Enter
wait_for " Subj : Hello" 20 || die "reading the netmail area"
new_message
before=$(form_rows)

# ---- the node browser, opened with Shift-F10 -----------------------------------------
keys S-F10
wait_for " Lookup: " 15 && wait_for "Bob Baker" 5
check "browser: Shift-F10 opens it on the user list, on its first entry" $?
cursor_hidden
check "browser: the cursor is hidden" $?
# The intense colour scheme's list colours: rows black on bright white, the bar
# bright white on dark grey (the built-in constants were grey on blue and black
# on grey). Row 6 is the first detail row, drawn in the rows' colour.
bar=$(screen_lines | grep -n "Ann Adams  *1:1/1" | head -1 | cut -d: -f1)
[ -n "$bar" ] && row_sgr $((bar - 1)) | grep -qF $'\e[97m\e[100m Ann Adams' &&
    row_sgr 6 | grep -q $'^\e\[30m\e\[107m Ann Adams'
check "browser: rows and bar in the configured list colours" $?
help_topic "browser" 4007
keys Escape
wait_gone " Lookup: " 10
wait_until 5 same_rows "$before"
check "browser: the form is whole again after it closes" $?
[ "$(form_rows)" = "$before" ] || diff <(echo "$before") <(form_rows) | sed 's/^/    /'

# ---- the address-book picker, opened with F10 ----------------------------------------
keys F10
wait_for "Organisation" 15 && wait_for "Dan Diver" 5
check "address book: F10 opens the picker" $?
book=$(screen_lines | grep -n "Dan Diver" | head -1 | cut -d: -f1)
[ -n "$book" ] && row_sgr $((book - 1)) | grep -qF $'\e[97m\e[100m  Dan Diver'
check "address book: the bar in the configured list colour" $?
# Its scroll bar runs down the right border (column 80), arrows at both ends.
right_border() { screen_lines | sed -nE 's/^.{79}(.).*/\1/p'; }
right_border | grep -q "↑" && right_border | grep -q "↓"
check "address book: a scroll bar in the right border" $?
help_topic "address book" 6000
keys Escape
wait_gone "Organisation" 10
wait_until 5 same_rows "$before"
check "address book: the form is whole again after it closes" $?
[ "$(form_rows)" = "$before" ] || diff <(echo "$before") <(form_rows) | sed 's/^/    /'

# ---- a name held twice opens the browser; Alt-C there is search text --------------
keys -l "Bob Baker"
keys Enter
wait_for " Lookup: Bob Baker" 15
check "twice: a name the user list holds twice opens the browser" $?
# The search may land on either of the two: Home, then Down to the first of them.
keys M-c
keys Home
keys Down
keys Enter
wait_gone " Lookup: " 10 && wait_cursor "8 4" 10
check "twice: the choice made, the cursor on the subject" $?
to_line=$(line_with " To   : ")
grep -q "Bob Baker *1:1/2" <<<"$to_line"
check "twice: the chosen Bob Baker taken ($to_line)" $?
! screen_lines | sed -n 2p | grep -q "Cra"
check "twice: Alt-C in the browser left the attributes alone" $?

# ---- the file picker, opened by an attach --------------------------------------------
keys M-a
wait_for " File : " 10
keys -l "$files/*"
keys Enter
wait_for "Total    Files" 15 && wait_for "file01.txt" 5
check "file picker: the files are listed" $?
# The scroll bar stands on the line between the list and the totals (column
# 45): 30 files do not fit, so its lower arrow shows.
column45() { screen_lines | sed -nE 's/^.{45}(.).*/\1/p'; }
column45 | grep -q "↓"
check "file picker: the list has a scroll bar" $?
help_topic "file picker" 4005
keys Escape
wait_gone "Total    Files" 10
check "file picker: gone after Esc" $?
! column45 | grep -q "↓"
check "file picker: its scroll bar went with it" $?

# ---- a pick list of the editing menu: the origins ------------------------------------
wait_for "Origins" 10 || die "the editing menu"
before=$(form_rows)
keys o
wait_for "Second origin of Joe" 10
check "pick list: the origins are listed" $?
keys Escape
wait_gone "Second origin of Joe" 10
wait_until 5 same_rows "$before"
check "pick list: the editing menu is whole again after it closes" $?

# ---- a record with only an Internet address goes through the gate ------------------
start_program 80 25
wait_for "Netmail" 20 || die "area list"
keys Enter
wait_for " Subj : Hello" 20 || die "reading the netmail area"
new_message
keys -l "Eve Net"
keys Enter
wait_cursor "8 4" 10
to_line=$(line_with " To   : ")
grep -q "UUCP Gate  *1:100/99" <<<"$to_line"
check "Internet record: the gate's name and address ($to_line)" $?

# ---- the key time-out while a window is open ----------------------------------------
timeout_case() {  # description, key that opens the window, text it shows
    start_program 80 25 -T3
    wait_for "Netmail" 20 || die "area list"
    keys Enter
    wait_for " Subj : Hello" 20 || die "reading the netmail area"
    new_message
    keys "$2"
    wait_for "$3" 15
    check "$1: open" $?
    wait_rc 30
    check "$1: -T3 ends the program while it is open" $?
}
timeout_case "time-out in the browser" S-F10 " Lookup: "
timeout_case "time-out in the address book" F10 "Organisation"
exit $fail
