#!/usr/bin/env bash
# Quick install: finds another program's area file, asks for what is missing,
# writes a first configuration, and the program then starts with it.
set -u
bin=${VRN2_BIN:?VRN2_BIN not set}
tmp=$(mktemp -d)
sock="vrn2-install-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
unset VRN2 VIREON VRN VRNCMD FASTECHO SQUISH MAXIMUS
export HOME="$tmp/home"
mkdir -p "$HOME" "$tmp/fido/net" "$tmp/fido/echo" "$tmp/cfg"
fail=0
check() {  # description, condition result
    if [ "$2" -ne 0 ]; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi
}

# Another program's area list, its name in another case than the probe's.
printf 'Fido Net\n%s NETMAIL\n%s LOCAL.ECHO\n' "$tmp/fido/net" "$tmp/fido/echo" > "$tmp/fido/areas.bbs"
cfg="$tmp/cfg/vrn2.cfg"
echo "USERNAME Somebody Else" > "$cfg"   # an earlier configuration, to be kept

wait_for() {  # text, seconds
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        tmux -L "$sock" capture-pane -p -t t 2>/dev/null | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}

tmux -L "$sock" new-session -d -s t -x 100 -y 30 \
    "cd '$tmp' && '$bin' '-C$cfg' '-INSTALL=$tmp/fido' > '$tmp/out.txt' 2>&1; echo \$? > '$tmp/rc'; sleep 30"
# Questions go to standard output, which is the file; answers come from the terminal.
for i in $(seq 50); do grep -qF "Please enter your name:" "$tmp/out.txt" 2>/dev/null && break; sleep 0.1; done
grep -qF "Please enter your name:" "$tmp/out.txt" 2>/dev/null
check "asks for the user name" $?
tmux -L "$sock" send-keys -t t "Joe Sysop" Enter
for i in $(seq 50); do grep -qF "Please enter your FidoNet address:" "$tmp/out.txt" && break; sleep 0.1; done
tmux -L "$sock" send-keys -t t "2:280/1" Enter
for i in $(seq 100); do [ -s "$tmp/rc" ] && break; sleep 0.1; done

grep -qF "Found AREAS.BBS." "$tmp/out.txt"
check "finds areas.bbs without regard to case" $?
grep -qF "WARNING: Existing VIREON.CFG renamed to VIREON.BAK!!!" "$tmp/out.txt"
check "announces the kept configuration" $?
grep -qx "USERNAME Somebody Else" "$tmp/cfg/vrn2.bak"
check "old configuration kept as .bak" $?
expected="AREAPATH $tmp/fido/
AREAFILE AreasBBS $tmp/fido/AREAS.BBS
USERNAME Joe Sysop
ADDRESS 2:280/1"
[ "$(cat "$cfg")" = "$expected" ]
check "written configuration" $?
if [ $fail -ne 0 ]; then echo "--- output"; cat "$tmp/out.txt"; echo "--- configuration"; cat "$cfg"; fi

# The program starts on the written configuration.
(cd "$tmp" && "$bin" "-C$cfg" > "$tmp/out2.txt" 2>&1 < /dev/null)
! grep -qF "Cannot start" "$tmp/out2.txt"
check "starts with the written configuration" $?
grep -qF "$cfg" "$tmp/out2.txt"
check "uses the written configuration" $?
exit $fail
