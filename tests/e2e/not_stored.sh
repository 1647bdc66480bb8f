#!/usr/bin/env bash
# Saves the base does not take: a quote-reply in an echo area whose *.MSG base
# the user may only read asks before writing; answered yes, the save is
# refused on the screen, the typed text comes back at the next write (stored
# then in the JAM area) and the exit code says a message was not stored. A
# delete there says that the message stays. Then the *.MSG directory of an
# area vanishes while the program runs: the save is refused, the program goes
# on and ends with its own exit code, not the error exit's.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin

make_areas
c="$tmp/cfg"
# The user owns the configuration, the home, the JAM base and the working
# directory; the echo area's *.MSG base stays the tosser's.
if [ "$(id -u)" = 0 ]; then
    uid=65534
    chmod 755 "$tmp"
    chown -R "$uid:$uid" "$c" "$tmp/home" "$tmp/run"
    chown -R 0:0 "$c/echo"
    run_as="setpriv --reuid=$uid --regid=$uid --clear-groups"
fi
chmod -R a-w "$c/echo"
echo_sums() { find "$c/echo" -type f | sort | xargs cat | sha256sum; }
before=$(echo_sums)

enter_area() {  # echo id, subject of the message it should open on
    keys Home
    keys -l "$1"
    keys Enter
    wait_for " Subj : $2" 20
}
# From the header form to the editor, the text typed and saved.
write_text() {  # text
    accept_header || return 1
    type_to_save_menu "$1" || return 1
    keys Enter
}

# ---- a read-only *.MSG area ---------------------------------------------------------
start_program 80 24
wait_for "Crash echo" 20
check "area list comes up" $?
enter_area TEST.ECHO "Echo one"
check "the read-only area opens" $?
keys q
wait_for "Write msg anyway?" 10
check "a reply in the read-only area asks first" $?
keys y
write_text "Words for a base that will not take them"
check "the reply is typed and saved" $?
wait_for "Msg NOT stored" 15
check "the refused save is said on the screen" $?
keys Enter
[ "$(echo_sums)" = "$before" ]
check "the read-only base is as it was" $?

# Delete: asked first, and the message stays with a word.
wait_for " Subj : Echo one" 10
keys d
wait_for "Write msg anyway?" 10
check "a delete in the read-only area asks first" $?
keys y
wait_for "Delete this msg?" 10 && keys y
wait_for "NOT deleted" 10
check "the refused delete is said on the screen" $?
keys Enter
wait_for " Subj : Echo one" 10
check "the reader stays on the message" $?

# The next write offers the typed text again; it is stored in the JAM area.
keys Escape
wait_for "Jam echo" 10
enter_area JAM.ECHO "Jam first"
check "the JAM area opens" $?
keys e
accept_header && wait_for "Internal Editor" 10 && keys Enter
wait_for "Unfinished message found!" 15
check "the refused text is offered at the next write" $?
keys Space
wait_for "Words for a base that will not take them" 10
check "and loaded into the editor" $?
keys M-s
wait_for "Yes, it's great stuff" 10 && keys Enter
wait_for "Read All" 15
grep -qa "Words for a base that will not take them" "$c/jam/jamecho.jdt"
check "the recovered text is stored in the JAM base" $?
keys M-x
wait_for "Quit Vireon?" 10 && keys y
wait_rc 20
rc=$(cat "$tmp/rc" 2>/dev/null)
[ "$rc" = 12 ]
check "exit code 12: echomail written (4) and a message not stored (8): $rc" $?
[ "$(echo_sums)" = "$before" ]
check "the read-only base is still as it was" $?
log=$(find "$c" -iname '*.log' | head -1)
grep -q "not stored in TEST.ECHO" "$log" && ! grep -q "unfree'd" "$log"
check "the log names the refusal and reports no memory at a planned end" $?
# Without HOMEPATH every file the program keeps lies next to the configuration.
[ -e "$c/virelast.sid" ] && [ -e "$c/vireuser.lst" ] && [ -z "$(ls -A "$tmp/run")" ]
check "serial and address book next to the configuration, nothing where it started: $(ls -A "$tmp/run")" $?

# ---- a *.MSG directory that vanishes ---------------------------------------------------
chmod -R u+w "$c/echo"
[ -n "${uid:-}" ] && chown -R "$uid:$uid" "$c/echo"
start_program 80 24
wait_for "Crash echo" 20
enter_area TEST.ECHO "Echo one"
check "the area opens again" $?
mv "$c/echo" "$c/echo.gone"
keys e
write_text "Typed while the directory went away"
check "a new message is typed and saved" $?
wait_for "Msg NOT stored" 15
check "the save into the vanished directory is refused on the screen" $?
keys Enter
wait_for "Read All" 10
check "the program goes on in the reader" $?
mv "$c/echo.gone" "$c/echo"
keys M-x
wait_for "Quit Vireon?" 10 && keys y
wait_rc 20
rc=$(cat "$tmp/rc" 2>/dev/null)
[ "$rc" = 8 ]
check "exit code 8 (a message was not stored), not the error exit's 34: $rc" $?
! grep -rqa "Typed while the directory went away" "$c/echo"
check "nothing of it in the base" $?
own=$(find "$c" "$tmp/home" -name 'vireon*.msg' | head -1)
[ -n "$own" ] && grep -q "Unfinished Message" "$own" && grep -q "Typed while the directory" "$own"
check "the text waits in the edit file as an unfinished message" $?
exit $fail
