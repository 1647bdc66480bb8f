#!/usr/bin/env bash
# File attaches, file requests and carbon copies of netmail in a terminal: an
# attach whose subject names a directory opens the file picker, two files
# tagged there are stored with their paths in the subjects; a request made
# from the files a received message announces; a CC: line that gives one copy
# per recipient with the list of names. Checked as stored in the *.MSG base.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
net=$tmp/cfg/net
mkdir -p "$net" "$tmp/run" "$tmp/home"
# The editor puts the lines of editor.sh.next (when there are any) at the top.
cat >"$tmp/editor.sh" <<'EOF'
#!/bin/sh
if [ -f "$0.next" ]; then
    cat "$0.next" "$1" >"$1.new" && cat "$1.new" >"$1" && rm -f "$1.new" "$0.next"
fi
echo "Typed by the editor." >>"$1"
EOF
chmod +x "$tmp/editor.sh"
printf 'Hello Joe.\n' >"$tmp/first.txt"
"$msgtool" save "$net" --type=net --ctrl from="Ann Sender" to="Joe Sysop" subject="Hello" \
    orig=1:100/7 dest=1:100/5 text="$tmp/first.txt" >/dev/null || die "first netmail"
printf 'New files here:\n\nNEWSTUFF.ZIP  12345  New things\nOTHER.ARJ     999  Other things\nGet NODEDIFF.ZIP and PNT280.ZIP from me\n' \
    >"$tmp/files.txt"
"$msgtool" save "$net" --type=net --ctrl from="Fred Files" to="Joe Sysop" subject="File news" \
    orig=1:100/8 dest=1:100/5 text="$tmp/files.txt" >/dev/null || die "file list netmail"
# Files to attach, in a directory whose name keeps its case.
files=$tmp/Outbound-Files-For-Dora
mkdir -p "$files"
for f in Alpha.ZIP beta.txt Gamma.Doc; do echo "content of $f" >"$files/$f"; done
cat >"$tmp/cfg/vrn2.cfg" <<EOF
USERNAME Joe Sysop
ADDRESS 1:100/5
ORIGIN Test point of Joe
HOMEPATH $tmp/home
EDITOR $tmp/editor.sh @FILE
EDITBUILTIN No
ADDRESSEENET No
AREADEF NETMAIL "Netmail" 0 NET FTS1 "$net" 1:100/5
EOF

dump() { "$msgtool" dump "$net" "$1" --type=net; }
newest() { "$msgtool" list "$net" | sort -n | tail -1; }
# The messages numbered above $before, once there are at least the count given: the
# question goes before the last of a set of messages is written.
new_since() { "$msgtool" list "$net" | sort -n | awk -v b="$before" '$1 > b'; }
has_new() { [ "$(new_since | wc -l)" -ge "$1" ]; }
field() { sed -n "s/^$1=//p" | head -1; }
# A new netmail: the name and the address typed, the form left on the subject.
begin_message() {  # description, name, address
    keys e
    wait_for "Edit Header Data" 15 && wait_cursor "8 3" 10 ||
        { check "$1: the form starts in the to-name field" 1; return 1; }
    keys -l "$2"
    keys Enter
    wait_cursor "44 3" 10 || { check "$1: the to-address field" 1; return 1; }
    keys -l "$3"
    keys Enter
    wait_cursor "8 4" 10 || { check "$1: the subject field" 1; return 1; }
}
# From the editing menu: the external editor and yes in the save menu.
edit_and_save() {  # description
    wait_for "External Editor" 15 || { check "$1: the editing menu" 1; return 1; }
    keys Enter
    wait_for "Save these" 20 || { check "$1: the save menu after the editor" 1; return 1; }
    keys Enter
}

start_program 80 25
wait_for "Netmail" 20 || die "area list"
keys Enter
wait_for " Subj : Hello" 20 || die "reading the netmail area"

# ---- an attach of two files picked from a directory --------------------------------
before=$(newest)
begin_message "attach" "Dora Attach" "2/3" && {
    keys M-a  # the file-attach attribute
    wait_for " File : " 10
    check "attach: Alt-A makes the subject a file list" $?
    keys -l "$files"
    keys Enter
    wait_for "Attach Files" 15 && wait_for "Gamma.Doc" 5
    check "attach: a directory opens the file picker" $?
    keys IC
    keys IC
    wait_re "Selected Files +2 " 10 && wait_re "Total +Files +3 " 5
    check "attach: two files tagged of three" $?
    keys Enter
    wait_for "External Editor" 15 && ! screen | grep -q "Total    Files"
    check "attach: the picker is gone from the screen" $?
    edit_and_save "attach"
    wait_gone "Save these" 20
}
wait_until 20 has_new 2
new=$(new_since)
subjects=
for n in $new; do
    d=$(dump "$n")
    s=$(field subject <<<"$d")
    subjects+="$s "
    [ ${#s} -le 71 ] && grep -qE '^attr=.*Att' <<<"$d" && grep -qx "to=Dora Attach" <<<"$d" &&
        grep -qx "dest=1:2/3" <<<"$d"
    check "attach: message $n ('$s'): to Dora at 1:2/3, Att, at most 71 characters" $?
done
[ "$(wc -w <<<"$subjects")" -eq 2 ] && grep -qF "$files/Alpha.ZIP " <<<"$subjects" &&
    grep -qF "$files/beta.txt " <<<"$subjects"
check "attach: the two tagged files with their paths as they are ($subjects)" $?
first=$(head -1 <<<"$new")
dump "$first" | grep -qx "Typed by the editor."
check "attach: the first message keeps the edited text" $?

# ---- a file request from a received message ----------------------------------------
keys C-Home
wait_for " Subj : Hello" 10 && keys Right && wait_for " Subj : File news" 10 ||
    die "the file list message"
before=$(newest)
keys C-f  # the reader's file-request key
wait_for "Requestable files" 15 && wait_for "NEWSTUFF.ZIP    12345 New things" 5 &&
    wait_for "OTHER.ARJ         999 Other things" 5
check "request: the announced files are listed" $?
# In the list each name begins an entry, followed by the rest of its line.
wait_re 'NODEDIFF\.ZIP {2,}and PNT280' 5 && wait_re 'PNT280\.ZIP {2,}from me' 5
check "request: both files named on one line are listed" $?
keys Down
keys IC
wait_for "+OTHER.ARJ" 10
check "request: OTHER.ARJ tagged" $?
keys Enter
wait_for ">>Filerequest In Area:" 15
check "request: the area to write in is asked" $?
keys Enter
wait_for "F10: Addressbook" 15 && line_with " File : " | grep -q "OTHER.ARJ"
check "request: the form holds the request" $?
keys Enter
edit_and_save "request"
wait_for "Delete Original?" 20
keys Down Enter
wait_gone "Delete Original?" 10
wait_for " Subj : File news" 10
check "request: back on the message with its own subject" $?
n=$(newest)
d=$(dump "$n")
[ "$n" -gt "$before" ] && grep -qx "subject=OTHER.ARJ" <<<"$d" && grep -qE '^attr=.*Frq' <<<"$d" &&
    grep -qx "to=Fred Files" <<<"$d" && grep -qx "dest=1:100/8" <<<"$d"
check "request: stored to Fred Files at 1:100/8, Frq, subject OTHER.ARJ" $?
grep -qE '^OTHER\.ARJ +999 Other things' "$tmp/home/files.bbs"
check "request: the list file names it" $?
dump "$(( $(field replyto <<<"$d") ))" | grep -qx "subject=File news"
check "request: a reply to the file list message" $?

# ---- carbon copies -----------------------------------------------------------------
before=$(newest)
printf 'CC: Ann Other 1:100/20, #Ben Hidden 1:100/21\nThe body text.\n\n' >"$tmp/editor.sh.next"
begin_message "copies" "Eve Main" "1:100/30" && {
    keys -l "Copies"
    keys Enter
    edit_and_save "copies"
    wait_for "Process CC's" 15
    check "copies: asked what to do with the CC: line" $?
    keys Enter
    wait_gone "Save these" 20
}
wait_until 20 has_new 3
new=$(new_since)
recipients=
for n in $new; do
    d=$(dump "$n")
    recipients+="$(field to <<<"$d")@$(field dest <<<"$d");"
    grep -qx "CC: Eve Main, Ann Other" <<<"$d" && ! grep -q "^CC: .*Ben" <<<"$d" &&
        grep -qx "subject=Copies" <<<"$d" && grep -qx "The body text." <<<"$d"
    check "copies: message $n has the names-only list, Ben not listed" $?
done
[ "$recipients" = "Eve Main@1:100/30;Ann Other@1:100/20;Ben Hidden@1:100/21;" ]
check "copies: one message per recipient ($recipients)" $?

keys C-q
# The exit code tells that netmail was written.
wait_rc 15 && [ "$(cat "$tmp/rc")" = 2 ]
check "exit code 2 (got $(cat "$tmp/rc" 2>/dev/null))" $?
exit $fail
