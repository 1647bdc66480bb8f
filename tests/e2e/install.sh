#!/usr/bin/env bash
# Quick install: finds another program's area file, asks for what is missing,
# writes a first configuration with the screen code page of the locale's
# language, and the program then starts with it.
set -u
bin=${VRN2_BIN:?VRN2_BIN not set}
tmp=$(mktemp -d)
sock="vrn2-install-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
unset VRN2 VIREON VRN VRNCMD FASTECHO SQUISH MAXIMUS VIREON_CODEPAGE
export HOME="$tmp/home"
mkdir -p "$HOME" "$tmp/fido/net" "$tmp/fido/echo" "$tmp/cfg"
fail=0
check() {  # description, condition result
    if [ "$2" -ne 0 ]; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi
}

# Another program's area list, its name in another case than the probe's,
# ending in two broken lines.
printf 'Fido Net\n%s LOCAL.ECHO\nBROKEN\n$\n' "$tmp/fido/echo" > "$tmp/fido/areas.bbs"
cfg="$tmp/cfg/vrn2.cfg"
echo "USERNAME Somebody Else" > "$cfg"   # an earlier configuration, to be kept

. "$(dirname "$0")/../support/test_tools.bash"
# Polls until a deadline: the seconds given times VRN_WAIT_SCALE.
wait_for() {  # text, seconds
    local end=$((SECONDS + $2 * VRN_WAIT_SCALE))
    while ((SECONDS <= end)); do
        tmux -L "$sock" capture-pane -p -t t 2>/dev/null | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
wait_file() {  # file, text or "" for any content, seconds
    local end=$((SECONDS + $3 * VRN_WAIT_SCALE))
    while ((SECONDS <= end)); do
        if [ -z "$2" ]; then [ -s "$1" ] && return 0; else grep -qF -- "$2" "$1" 2>/dev/null && return 0; fi
        sleep 0.1
    done
    return 1
}

tmux -L "$sock" -f /dev/null new-session -d -s t -x 100 -y 30 \
    "cd '$tmp' && LC_ALL=ru_RU.UTF-8 '$bin' '-C$cfg' '-INSTALL=$tmp/fido' -T3 > '$tmp/out.txt' 2>&1; echo \$? > '$tmp/rc'; sleep 600"
# Questions go to standard output, which is the file; answers come from the terminal.
wait_file "$tmp/out.txt" "Please enter your name:" 10
check "asks for the user name" $?
tmux -L "$sock" send-keys -t t "Joe Sysop" Enter
wait_file "$tmp/out.txt" "Please enter your FidoNet address:" 10
tmux -L "$sock" send-keys -t t "2:280/1" Enter
# The area list names echomail areas only: the netmail area is asked for.
wait_file "$tmp/out.txt" "Please enter the path to your *.MSG netmail area:" 10
check "asks for the netmail area the area list does not name" $?
tmux -L "$sock" send-keys -t t "$tmp/fido/net" Enter
wait_file "$tmp/rc" "" 15
[ "$(cat "$tmp/rc" 2>/dev/null)" = 0 ]
check "the install run goes on into the program and ends with the time-out" $?
! grep -qF "INSTALL NOT COMPLETED" "$tmp/out.txt"
check "install completed" $?
! grep -qF "AREAS.BBS file:" "$tmp/out.txt"
check "no area-list question: the AREAS.BBS file was found" $?

grep -qF "Found AREAS.BBS." "$tmp/out.txt"
check "finds areas.bbs without regard to case" $?
grep -qF "WARNING: Existing VIREON.CFG renamed to VIREON.BAK!!!" "$tmp/out.txt"
check "announces the kept configuration" $?
grep -qx "USERNAME Somebody Else" "$tmp/cfg/vrn2.bak"
check "old configuration kept as .bak" $?
expected="AREAPATH $tmp/fido/
AREAFILE AreasBBS $tmp/fido/AREAS.BBS
USERNAME Joe Sysop
ADDRESS 2:280/1
AREADEF NETMAIL \"Netmail\" 0 Net Opus \"$tmp/fido/net\"
AREASCAN *
CODEPAGE 866
SHOWSOFTCR Yes"
[ "$(cat "$cfg")" = "$expected" ]
check "written configuration: the code page of the locale's language, 0x8D its capital En, no tables of its own" $?
grep -qF "Screen code page 866 (the language of the locale ru_RU.UTF-8). To use another, change CODEPAGE in $cfg" "$tmp/out.txt"
check "says which code page it took and how to change it" $?
if [ $fail -ne 0 ]; then echo "--- output"; cat "$tmp/out.txt"; echo "--- configuration"; cat "$cfg"; fi

# The program starts on the written configuration.
(cd "$tmp" && "$bin" "-C$cfg" > "$tmp/out2.txt" 2>&1 < /dev/null)
! grep -qF "Cannot start" "$tmp/out2.txt"
check "starts with the written configuration" $?
grep -qF "$cfg" "$tmp/out2.txt"
check "uses the written configuration" $?

# In a terminal, the program shows the area screen with the areas of the
# AREAS.BBS file; the first line of that file names the system, no area, and
# its broken lines (one word, a lone "$") are skipped without a configuration error.
# A server of its own: the first one may still be going away.
tmux -L "$sock" kill-server 2>/dev/null
sock="vrn2-install-$$-2"
tmux -L "$sock" -f /dev/null new-session -d -s t -x 100 -y 30 \
    "cd '$tmp' && '$bin' '-C$cfg' -T4 2> '$tmp/err3.txt'; echo \$? > '$tmp/rc3'; sleep 600"
wait_for "LOCAL.ECHO" 15
check "area screen lists LOCAL.ECHO" $?
screen=$(tmux -L "$sock" capture-pane -p -t t 2>/dev/null)
grep -qF "NETMAIL" <<<"$screen"
check "area screen lists NETMAIL" $?
! grep -qw "Net" <<<"$screen"
check "the system line is no area" $?
! grep -qF "CFG errors" <<<"$screen"
check "no configuration errors" $?
wait_file "$tmp/rc3" "" 10
[ "$(cat "$tmp/rc3" 2>/dev/null)" = 0 ]
check "ends with the time-out" $?

# The compiled configuration knows the AREAS.BBS file: an area added there is
# seen at the next start (its size changes, so no wait for a newer time stamp).
printf '%s NEW.ECHO\n' "$tmp/fido/new" >> "$tmp/fido/areas.bbs"
(cd "$tmp" && "$bin" "-C$cfg" -W > "$tmp/out4.txt" 2>&1 < /dev/null)
grep -q "^AREADEF NEW.ECHO " "$tmp/cfg/VIREAREA.INC" 2>/dev/null
check "a changed AREAS.BBS file is read again" $?
if [ $fail -ne 0 ]; then echo "--- screen"; echo "$screen"; echo "--- log"; cat "$tmp/cfg/vireon.log" 2>/dev/null; fi

# A point whose tosser keeps no AREAS.BBS: an empty answer to that question
# finishes with the netmail area; Esc at a question leaves no configuration
# and an exit code that says so.
mkdir -p "$tmp/point/net" "$tmp/point/cfg"
pcfg=$tmp/point/cfg/vrn2.cfg
run_install() {  # name, keys after the address...
    local name=$1
    shift
    tmux -L "$sock" kill-server 2>/dev/null
    sock="vrn2-install-$$-$name"
    rm -f "$tmp/point/rc" "$tmp/point/out.txt" "$pcfg"
    tmux -L "$sock" -f /dev/null new-session -d -s t -x 100 -y 30 \
        "cd '$tmp/point' && '$bin' '-C$pcfg' '-INSTALL=$tmp/point' -T3 > '$tmp/point/out.txt' 2>&1; echo \$? > '$tmp/point/rc'; sleep 600"
    wait_file "$tmp/point/out.txt" "Please enter your name:" 10
    tmux -L "$sock" send-keys -t t "Pat Point" Enter
    wait_file "$tmp/point/out.txt" "Please enter your FidoNet address:" 10
    tmux -L "$sock" send-keys -t t "2:280/464.1" Enter
    wait_file "$tmp/point/out.txt" "Please enter the path to your *.MSG netmail area:" 10
    tmux -L "$sock" send-keys -t t "$@"
}
run_install empty "$tmp/point/net" Enter
wait_file "$tmp/point/out.txt" "AREAS.BBS file:" 10 && tmux -L "$sock" send-keys -t t Enter
wait_file "$tmp/point/rc" "" 15
[ "$(cat "$tmp/point/rc" 2>/dev/null)" = 0 ] && ! grep -qF "NOT COMPLETED" "$tmp/point/out.txt"
check "no AREAS.BBS: the install completes" $?
grep -q '^AREADEF NETMAIL ' "$pcfg" && ! grep -q '^AREAFILE' "$pcfg" &&
    grep -qx 'ORIGIN Pat Point' "$pcfg" && grep -qx 'AREASCAN \*' "$pcfg"
check "no AREAS.BBS: the netmail area, no area file, ORIGIN and AREASCAN lines" $?
run_install esc Escape
wait_file "$tmp/point/rc" "" 15
grep -qF "*** INSTALL NOT COMPLETED ***" "$tmp/point/out.txt" && [ ! -e "$pcfg" ]
check "Esc: install not completed, no configuration left" $?
rc=$(cat "$tmp/point/rc" 2>/dev/null)
[ -n "$rc" ] && [ "$rc" != 0 ]
check "Esc: a non-zero exit code (got $rc)" $?
if [ $fail -ne 0 ]; then echo "--- point output"; cat "$tmp/point/out.txt"; fi

# The first start after a completed install counts the messages the netmail
# area already holds: the area screen does not call it empty. This run keeps
# the terminal for its questions and its screen.
msgtool=${VRN_BUILD_DIR:?VRN_BUILD_DIR not set}/tests/vrn_msgtool
[ -x "$msgtool" ] || cmake --build "$VRN_BUILD_DIR" --target vrn_msgtool >/dev/null 2>&1 ||
    { echo "FAIL: no vrn_msgtool"; exit 1; }
printf 'Welcome to the point.\n' >"$tmp/point/welcome.txt"
for subj in "First netmail" "Second netmail"; do
    "$msgtool" save "$tmp/point/net" --type=net --opus from="Boss Node" to="Pat Point" \
        subject="$subj" orig=2:280/464 dest=2:280/464.1 text="$tmp/point/welcome.txt" \
        >/dev/null || { echo "FAIL: netmail $subj"; exit 1; }
done
tmux -L "$sock" kill-server 2>/dev/null
sock="vrn2-install-$$-first"
rm -f "$tmp/point/rc" "$pcfg"
tmux -L "$sock" -f /dev/null new-session -d -s t -x 100 -y 30 \
    "cd '$tmp/point' && '$bin' '-C$pcfg' '-INSTALL=$tmp/point' -T20; echo \$? > '$tmp/point/rc'; sleep 600"
wait_for "Please enter your name:" 10 && tmux -L "$sock" send-keys -t t "Pat Point" Enter &&
    wait_for "Please enter your FidoNet address:" 10 &&
    tmux -L "$sock" send-keys -t t "2:280/464.1" Enter &&
    wait_for "Please enter the path to your *.MSG netmail area:" 10 &&
    tmux -L "$sock" send-keys -t t "$tmp/point/net" Enter &&
    wait_for "AREAS.BBS file:" 10 && tmux -L "$sock" send-keys -t t Enter
check "the install questions in the terminal" $?
wait_for "NETMAIL: 2 msgs" 20
check "the first start shows the netmail area's two messages" $?
if [ $fail -ne 0 ]; then tmux -L "$sock" capture-pane -p -t t; fi

# A crashmail point: its AREAS.BBS names the echomail areas, its own
# configuration the netmail area and the high-water mark in 1.msg. Started
# without -C in a directory without a configuration, the install writes it
# there, and a start from there finds it.
cp=$tmp/crashpt
mkdir -p "$cp/fido/net" "$cp/fido/echo" "$cp/run"
printf 'Crash Point\n%s CRASH.ECHO\n' "$cp/fido/echo" >"$cp/fido/areas.bbs"
cat >"$cp/fido/crashmail.prefs" <<PREFS
SYSOP "Pat Point"
MSG_HIGHWATER
AKA 2:280/464.1
NETMAIL "NETMAIL" 2:280/464.1 MSG "$cp/fido/net"
AREA "CRASH.ECHO" 2:280/464.1 MSG "$cp/fido/echo"
PREFS
"$msgtool" save "$cp/fido/net" --type=net from="Boss Node" to="Pat Point" subject="Point netmail" \
    orig=2:280/464 dest=2:280/464.1 text="$tmp/point/welcome.txt" >/dev/null &&
    "$msgtool" save "$cp/fido/echo" --type=echo from="Echo Poster" to="All" subject="Echo text" \
        orig=2:280/1 text="$tmp/point/welcome.txt" >/dev/null || { echo "FAIL: crashmail point messages"; exit 1; }
# crashmail's high-water mark: 1.msg with the highest number exported.
cp "$cp/fido/echo/2.msg" "$cp/fido/echo/1.msg"
tmux -L "$sock" kill-server 2>/dev/null
sock="vrn2-install-$$-crash"
tmux -L "$sock" -f /dev/null new-session -d -s t -x 100 -y 30 \
    "cd '$cp/run' && '$bin' '-INSTALL=$cp/fido' -T20; echo \$? > '$cp/rc'; sleep 600"
# The address comes with crashmail's netmail area: only the name is asked.
wait_for "Please enter your name:" 10 && tmux -L "$sock" send-keys -t t "Pat Point" Enter
check "crashmail point: the name asked" $?
wait_for "CRASH.ECHO" 20
check "crashmail point: the program starts on the written configuration" $?
screen=$(tmux -L "$sock" capture-pane -p -t t 2>/dev/null)
[ -f "$cp/run/vireon.cfg" ]
check "crashmail point: the configuration is written where the install was started" $?
grep -qF "AREADEF NETMAIL \"Netmail\" 0 Net FTS1 \"$cp/fido/net\" 2:280/464.1" "$cp/run/vireon.cfg" &&
    grep -qx "MSGHIGHWATER Yes" "$cp/run/vireon.cfg"
check "crashmail point: its netmail area and high-water mark from crashmail's configuration" $?
! grep -qF "netmail area:" <<<"$screen"
check "crashmail point: no netmail question" $?
grep -qE 'NETMAIL +1 ' <<<"$screen" || grep -qE ' 1 +1 +NETMAIL' <<<"$screen"
check "crashmail point: the netmail area is listed" $?
# One message (the mark is not counted); the new count may carry the
# changed-since-last-start star.
grep -qE ' 1 +1\*? +CRASH\.ECHO' <<<"$screen"
check "crashmail point: 1.msg, the high-water mark, is no message of the echo area" $?
if [ $fail -ne 0 ]; then echo "$screen"; cat "$cp/run/vireon.cfg"; fi
tmux -L "$sock" kill-server 2>/dev/null
sock="vrn2-install-$$-crash2"
tmux -L "$sock" -f /dev/null new-session -d -s t -x 100 -y 30 \
    "cd '$cp/run' && '$bin' -T5; echo \$? > '$cp/rc2'; sleep 600"
wait_for "CRASH.ECHO" 20
check "crashmail point: a start from there without -C finds the configuration" $?

# The same point without an AREAS.BBS: crashmail's netmail area is set up,
# and the install says how crashmail writes the list of its echomail areas.
rm -f "$cp/fido/areas.bbs" "$cp/run/vireon.cfg"
tmux -L "$sock" kill-server 2>/dev/null
sock="vrn2-install-$$-crash3"
tmux -L "$sock" -f /dev/null new-session -d -s t -x 120 -y 30 \
    "cd '$cp/run' && '$bin' '-INSTALL=$cp/fido' -T20; sleep 600"
wait_for "Please enter your name:" 10
check "crashmail point without AREAS.BBS: the name asked" $?
wait_for "run  crashexport $cp/fido/crashmail.prefs" 5
check "crashmail point without AREAS.BBS: says how crashexport makes one" $?
if [ $fail -ne 0 ]; then tmux -L "$sock" capture-pane -p -t t; fi
exit $fail
