#!/usr/bin/env bash
# Writing in a terminal, with the external editor of the configuration (a
# script that types one numbered line into the message file): a new message,
# a plain reply, a quote-reply with the built-in template (quote prefix and
# requote), a comment, a reply in another area (a JAM base), the change of
# one's own message and a confirmation receipt. Each is checked as stored:
# header, reply subject, control lines, tearline, origin and the reply link
# in the message answered.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

msgtool=$(need_tool vrn_msgtool) || exit 1
jamtool=$(need_tool vrn_jamtool) || exit 1

make_areas "EDITOR $tmp/editor.sh @FILE
EDITBUILTIN No
RECEIPTANSWER Ask"
# An echo message that quotes an earlier one, for the requote.
printf 'Hello from Jane.\n\n JP> Earlier words of mine.\n' >"$tmp/toss/jp.txt"
crash_write "$tmp/toss/jp.txt" FROMNAME "Jane Poster" FROMADDR 2:200/200 TONAME "All" \
    SUBJECT "Jane asks" AREA TEST.ECHO ORIGIN "Jane's origin"
crash_toss
# A netmail to the user that asks for a return receipt.
printf 'Please confirm.\n' >"$tmp/rrq.txt"
"$msgtool" save "$tmp/cfg/net" --type=net --ctrl from="Rita Receipt" to="Joe Sysop" \
    subject="Receipt wanted" orig=2:200/200 dest=2:200/100 attr="Rrq" text="$tmp/rrq.txt" \
    >/dev/null || die "netmail with a receipt request"

# The editor: one line above the tearline (a blank line keeps it a paragraph
# of its own), numbered by the run; the file name arrives as one word.
cat >"$tmp/editor.sh" <<'EOF'
#!/bin/sh
[ $# -eq 1 ] || exit 1
n=$(($(cat "$0.count" 2>/dev/null || echo 0) + 1))
echo "$n" >"$0.count"
awk -v n="$n" '/^--- / && !done { print "Typed by the editor, pass " n "."; print ""; done = 1 }
    { print } END { if (!done) print "Typed by the editor, pass " n "." }' "$1" >"$1.new" &&
    cat "$1.new" >"$1" && rm -f "$1.new"
EOF
chmod +x "$tmp/editor.sh"

echo_dir=$tmp/cfg/echo
dump() { "$msgtool" dump "$1" "$2" "${@:3}"; }
# The number of the newest message of a *.MSG area.
newest() { "$msgtool" list "$1" "${@:2}" | sort -n | tail -1; }
# The echo message with the subject and sender.
msg_of() { # directory, sender, subject
    local n
    for n in $("$msgtool" list "$1"); do
        dump "$1" "$n" | grep -qx "from=$2" && dump "$1" "$n" | grep -qx "subject=$3" && echo "$n"
    done | head -1
}
field() { sed -n "s/^$1=//p" | head -1; }
msgid_of() { dump "$@" | sed -n 's/^\^AMSGID: //p' | head -1; }

enter_area() { # echo id, subject of the message it should open on
    keys Home
    keys -l "$1"
    keys Enter
    wait_for " Subj : $2" 20
}
goto_subject() { # subject: Right until the reader shows it
    local i before
    for ((i = 0; i < 12; i++)); do
        screen | grep -qF " Subj : $1" && return 0
        before=$(screen_lines | sed -n 2p)
        keys Right
        # The next message is on screen when the header's number line changed.
        wait_until 5 eval '[ "$(screen_lines | sed -n 2p)" != "$before" ]' || break
    done
    wait_for " Subj : $1" 5
}
# The header form as it stands, the editing menu, the external editor, the
# save menu, and yes.
write_with_editor() { # description
    accept_header || { check "$1: the header form" 1; return 1; }
    wait_for "External Editor" 15 || { check "$1: the editing menu" 1; return 1; }
    keys Enter
    wait_for "Save these" 20 || { check "$1: the save menu after the editor" 1; return 1; }
    keys Enter
    wait_gone "Save these" 20
}
stored_ok() { # description, directory, number, expected sender, addressee, subject, pass
    local d
    d=$(dump "$2" "$3" --type=echo)
    grep -qx "from=$4" <<<"$d" && grep -qx "to=$5" <<<"$d" && grep -qx "subject=$6" <<<"$d"
    check "$1: header from $4 to $5, subject '$6'" $?
    grep -qx "Typed by the editor, pass $7." <<<"$d"
    check "$1: the editor's text is stored" $?
    grep -q '^\^AMSGID: 2:200/100 [0-9a-f]\{8\}$' <<<"$d"
    check "$1: MSGID control line" $?
    grep -qx -- '--- Vireon/2 [0-9.]*' <<<"$d" &&
        grep -qx ' \* Origin: Test point of Joe (2:200/100)' <<<"$d"
    check "$1: tearline and origin" $?
}

start_program 80 25
wait_for "Crash echo" 20 || die "area list"
enter_area TEST.ECHO "Echo one"
check "reading TEST.ECHO" $?

# ---- a new message ------------------------------------------------------------------
before=$(newest "$echo_dir")
keys e
write_with_editor "new message"
new_no=$(newest "$echo_dir")
[ "$new_no" -gt "$before" ]
check "new message stored as number $new_no" $?
stored_ok "new message" "$echo_dir" "$new_no" "Joe Sysop" "All" "" 1
! dump "$echo_dir" "$new_no" | grep -q '^\^AREPLY:'
check "new message: no REPLY line" $?
wait_for " Subj : Echo one" 10
check "back on the message read" $?

# ---- Save Message before anything was typed asks first -----------------------------
# The bar opens on External Editor here: Down then Enter is Save Message.
before=$(newest "$echo_dir")
keys e
accept_header && wait_for "External Editor" 15
check "empty save: the editing menu" $?
keys Down Enter
wait_for "Save a message with no text?" 10
check "empty save: Save Message asks before storing no text" $?
keys Enter
wait_gone "Save a message with no text?" 10 && wait_for "External Editor" 10
check "empty save: No (the default) goes back to the editing menu" $?
keys Escape
wait_for "F10: Addressbook" 10 && keys Escape
wait_for " Subj : Echo one" 10 && [ "$(newest "$echo_dir")" = "$before" ]
check "empty save: nothing stored" $?

# ---- a plain reply to Carol ---------------------------------------------------------
carol=$(msg_of "$echo_dir" "Carol Echo" "Echo one")
carol_id=$(msgid_of "$echo_dir" "$carol")
keys r
write_with_editor "reply"
reply_no=$(newest "$echo_dir")
stored_ok "reply" "$echo_dir" "$reply_no" "Joe Sysop" "Carol Echo" "Echo one" 2
dump "$echo_dir" "$reply_no" | grep -qxF "^AREPLY: $carol_id"
check "reply: REPLY names the MSGID answered ($carol_id)" $?
! dump "$echo_dir" "$reply_no" | grep -q '^ CE> '
check "reply: nothing quoted" $?
[ "$(dump "$echo_dir" "$reply_no" | field replyto)" = "$carol" ] &&
    [ "$(dump "$echo_dir" "$carol" | field replynext)" = "$reply_no" ]
check "reply linked both ways ($carol <-> $reply_no)" $?

# ---- a quote-reply to Jane with the built-in template ------------------------------
goto_subject "Jane asks"
check "Jane's message" $?
jane=$(msg_of "$echo_dir" "Jane Poster" "Jane asks")
jane_id=$(msgid_of "$echo_dir" "$jane")
keys q
write_with_editor "quote-reply"
quote_no=$(newest "$echo_dir")
stored_ok "quote-reply" "$echo_dir" "$quote_no" "Joe Sysop" "Jane Poster" "Jane asks" 3
d=$(dump "$echo_dir" "$quote_no")
grep -qx ' JP> Hello from Jane.' <<<"$d" && grep -qx ' JP>> Earlier words of mine.' <<<"$d"
check "quote-reply: quoted with ' JP> ' and requoted 'JP>>'" $?
grep -qxF "^AREPLY: $jane_id" <<<"$d"
check "quote-reply: REPLY names Jane's MSGID" $?
[ "$(dump "$echo_dir" "$jane" | field replynext)" = "$quote_no" ]
check "quote-reply: Jane's message links to it" $?

# ---- a comment -----------------------------------------------------------------------
keys g
write_with_editor "comment"
comment_no=$(newest "$echo_dir")
d=$(dump "$echo_dir" "$comment_no")
grep -qx "Typed by the editor, pass 4." <<<"$d" && grep -qxF "^AREPLY: $jane_id" <<<"$d" &&
    grep -qx "subject=Jane asks" <<<"$d" && grep -qx "to=All" <<<"$d" &&
    grep -qx ' JP> Hello from Jane.' <<<"$d"
check "comment: to the addressee answered, quoted, with REPLY to Jane" $?

# ---- a quote-reply in another area (the JAM base) -----------------------------------
jam_before=$("$jamtool" "$tmp/cfg/jam/jamecho" 4 list | wc -l)
keys n
wait_for ">>Answer In Area:" 15
check "n asks for the area to answer in" $?
keys -l JAM.ECHO
keys Enter
write_with_editor "reply in another area"
jam_list=$("$jamtool" "$tmp/cfg/jam/jamecho" 4 list)
[ "$(wc -l <<<"$jam_list")" -eq $((jam_before + 1)) ] &&
    tail -1 <<<"$jam_list" | grep -q '|Joe Sysop|Jane Poster|Jane asks$'
rc=$?
check "reply in another area: stored in the JAM base ($(tail -1 <<<"$jam_list"))" $rc
wait_for " Subj : Jane asks" 10 && screen_lines | head -1 | grep -q 'TEST\.ECHO'
check "back in TEST.ECHO on Jane's message" $?

# ---- the change of one's own message -----------------------------------------------
keys C-End
wait_for "From : Joe Sysop" 10 && wait_for " Subj : Jane asks" 5
check "the comment, the last message of the area" $?
keys c
wait_for "F10: Addressbook" 15
check "c on one's own unsent message asks nothing" $?
write_with_editor "change"
d=$(dump "$echo_dir" "$comment_no")
grep -qx "Typed by the editor, pass 4." <<<"$d" && grep -qx "Typed by the editor, pass 6." <<<"$d"
check "change: stored in place with the new text" $?
[ "$(newest "$echo_dir")" = "$comment_no" ]
check "change: no new message" $?

# ---- a confirmation receipt --------------------------------------------------------
keys Escape
wait_for "Crash netmail" 10
net_before=$(newest "$tmp/cfg/net" --type=net)
enter_area NETMAIL "Netmail one"
goto_subject "Receipt wanted"
# The question comes with the next key read on the message.
keys k
wait_for "Honor receipt request?" 10
check "a receipt request is asked about" $?
keys y
# The receipt is stored before the screen is drawn again without the question.
wait_gone "Honor receipt request?" 10 && [ "$(newest "$tmp/cfg/net" --type=net)" -gt "$net_before" ]
check "receipt stored" $?
d=$(dump "$tmp/cfg/net" "$(newest "$tmp/cfg/net" --type=net)" --type=net)
grep -qx "from=Joe Sysop" <<<"$d" && grep -qx "to=Rita Receipt" <<<"$d" &&
    grep -qx "dest=2:200/200" <<<"$d" && grep -qx "Confirmation Receipt" <<<"$d"
check "receipt: to the sender, with the receipt text" $?
wait_for " Subj : Receipt wanted" 10
check "the message that asked is shown again" $?

keys C-q
# Messages were written in netmail (2) and in other areas (4).
wait_rc 15 && [ "$(cat "$tmp/rc")" = 6 ]
rc=$?
check "exit code 6 (got $(cat "$tmp/rc" 2>/dev/null))" $rc
exit $fail
