#!/usr/bin/env bash
# Small answers of the area list and the reader: the status line counts an
# area's own personal mail once it was looked for (a netmail to the user's
# name is personal) and says when it was not; Ctrl-B says what became of the
# sender, in a netmail and in an echomail area; Esc in a hex dump goes back to
# the message, not out of the area; Esc in the picker of the area to answer in
# goes back to the message; Ctrl-Z without a netmail semaphore says so.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

make_areas ""
start_program 100 30
wait_re ' Crash echo +[0-9]+ ' 20
keys Home
wait_for "NETMAIL: 2 msgs, 2 unread, ? personal" 10
check "before a personal-mail scan no personal count is claimed" $?
keys M-s
wait_for " Scan Areas " 10 && keys a
wait_gone " Scan Areas " 10 && wait_for "NETMAIL: 2 msgs, 2 unread, ? personal" 10
check "a scan of all areas leaves it unclaimed" $?
keys M-p
wait_for " Scan PM " 10 && keys a
wait_for " Found 3 personal mails in 2 areas " 10 && keys x
wait_for "NETMAIL: 2 msgs, 2 unread, 2 personal" 10
check "after Scan PM the netmail to the user counts as personal" $?

# Ctrl-B in the netmail area: added, then already there.
keys Enter
wait_for " Subj : Netmail one" 20
check "reading the netmail" $?
keys C-b
wait_for "Added to the address book: Alice Sender" 10
check "Ctrl-B adds the sender and says so" $?
keys x
wait_gone "Added to the address book" 10
keys C-b
wait_for "Already in the address book: Alice Sender" 10
check "Ctrl-B again says the sender is there" $?
keys x
wait_gone "Already in the address book" 10

# Esc in the hex dump ends the dump; the next Esc leaves the area.
keys i
wait_for "Hexdump of message header:" 15
check "i shows the hex dump" $?
keys Escape
wait_gone "Hexdump of message header:" 10 && wait_for "this netmail came through the tosser." 10
check "Esc goes back from the dump to the message" $?
! screen | grep -qF "Pick New Area"
check "and stays in the area" $?
keys Escape
wait_for "Pick New Area" 10
check "the next Esc leaves the area" $?

# Ctrl-B in the echomail area: the setting takes no senders there, and says so.
keys -l TEST.ECHO
keys Enter
wait_re ' Subj : Echo (one|two)' 20
keys C-b
wait_re 'Not added \(ADDRBOOKCOLLECT skips this area\): (Carol Echo|Dave Writer)' 10
check "Ctrl-B in an echomail area says why the sender is not added" $?
keys x
wait_gone "Not added" 10

# Esc in the picker of the area to answer in (n, b) goes back to the message
# without an answer; it never asks whether to quit.
for key in n b; do
    keys "$key"
    wait_for ">>Answer In Area:" 15
    check "$key asks for the area to answer in" $?
    keys Escape
    wait_gone ">>Answer In Area:" 10 && wait_re ' Subj : Echo (one|two)' 10 &&
        ! screen | grep -qF "Quit Vireon?"
    check "Esc in that picker goes back to the message, no quit question" $?
done

# Ctrl-Z without NETFLAGFILE says that there is no netmail semaphore to touch.
keys C-z
wait_for "No netmail semaphore is configured" 10
check "Ctrl-Z without a netmail semaphore says so" $?
keys x
wait_gone "No netmail semaphore" 10
exit $fail
