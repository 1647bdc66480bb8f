#!/usr/bin/env bash
# F1 on a set-up without a help text of its own: the help shipped with the
# program is compiled at start-up (to where the configuration puts the compiled
# file) and F1 shows the topic of the screen it is pressed on, on the bundled
# demo and on the configuration a quick install wrote.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin FASTECHO SQUISH MAXIMUS
mkdir -p "$tmp/run" "$tmp/home"

help_shows() {  # description, text of the topic
    keys F1
    wait_for "$2" 10 && ! screen | grep -qF "Help file not found"
    check "$1" $?
    keys Escape
    wait_gone "$2" 10
}
quit_yes() {
    keys M-x
    wait_for "Quit Vireon?" 10 || return 1
    keys y
    wait_rc 15 && [ "$(cat "$tmp/rc")" = 0 ]
}

# ---- the bundled demo --------------------------------------------------------------
python3 "$src/tests/fixtures/demo/make_demo.py" "$tmp/demo" >/dev/null
rm -f "$tmp/demo"/virehelp.*
cfg_file="$tmp/demo/vireon.cfg" start_program 80 24
wait_for "Netmail" 20
check "demo: area screen" $?
help_shows "demo: F1 on the area screen shows its topic" "The area screen lists every area"
keys Enter
wait_for " Subj : Welcome" 20
help_shows "demo: F1 in the reader shows its topic" "The reader shows one message"
keys F1
wait_for "The reader shows one message" 10
keys PgDn
wait_re 'Keys of the reader|Ctrl-B +Add the sender' 10
check "demo: the reader topic pages on to its keys" $?
keys Escape
wait_gone "Keys of the reader" 10
keys M-x
wait_for "Quit Vireon?" 10
help_shows "demo: F1 on the quit question shows its topic" "ends the program: last-read"
wait_for "Quit Vireon?" 5 && keys y
wait_rc 15 && [ "$(cat "$tmp/rc")" = 0 ]
check "demo: exit code 0" $?
[ -s "$tmp/demo/virehelp.veo" ] && [ ! -e "$(dirname "$bin")/virehelp.veo" ]
check "demo: the compiled help is where the configuration puts it, not by the program" $?

# ---- after a quick install ---------------------------------------------------------
mkdir -p "$tmp/fido/net" "$tmp/fido/echo" "$tmp/cfg"
printf 'Fido Net\n%s LOCAL.ECHO\n' "$tmp/fido/echo" >"$tmp/fido/areas.bbs"
isock="vrn2-help-install-$$"
tmux -L "$isock" -f /dev/null new-session -d -s t -x 100 -y 30 \
    "cd '$tmp/run' && HOME='$tmp/home' '$bin' '-C$tmp/cfg/vrn2.cfg' '-INSTALL=$tmp/fido' -T1 > '$tmp/install.txt' 2>&1; echo \$? > '$tmp/install.rc'; sleep 600"
wait_until 10 grep -qF "Please enter your name:" "$tmp/install.txt"
tmux -L "$isock" send-keys -t t "Joe Sysop" Enter
wait_until 10 grep -qF "Please enter your FidoNet address:" "$tmp/install.txt"
tmux -L "$isock" send-keys -t t "2:280/1" Enter
# The area list names echomail areas only: the netmail area is asked for.
wait_until 10 grep -qF "netmail area:" "$tmp/install.txt"
tmux -L "$isock" send-keys -t t "$tmp/fido/net" Enter
wait_until 20 test -s "$tmp/install.rc"
tmux -L "$isock" kill-server 2>/dev/null
[ -s "$tmp/cfg/vrn2.cfg" ]
check "install wrote a configuration" $?
cfg_file="$tmp/cfg/vrn2.cfg" start_program 80 24
wait_for "LOCAL.ECHO" 20
check "installed: area screen" $?
help_shows "installed: F1 on the area screen shows its topic" "The area screen lists every area"
quit_yes
check "installed: exit code 0" $?
exit $fail
