#!/usr/bin/env bash
# Start-up in a terminal: banner and first screen, the "-T" time-out, the
# count of configuration errors with its key wait, and the configurations the
# program refuses (report lines in the log, exit code 33).
set -u
bin=${VRN2_BIN:?VRN2_BIN not set}
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
tmp=$(mktemp -d)
sock="vrn2-startup-$$"
dir_count=0
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
unset VRN2 VIREON VRN VRNCMD
export HOME="$tmp/home"
mkdir -p "$HOME"
fail=0
check() {  # description, condition result
    if [ "$2" -ne 0 ]; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi
}
screen() { tmux -L "$sock" capture-pane -p -t t 2>/dev/null; }
. "$src/tests/support/test_tools.bash"
# Polls until a deadline: the seconds given times VRN_WAIT_SCALE.
wait_for() {  # text, seconds
    local end=$((SECONDS + $2 * VRN_WAIT_SCALE))
    while ((SECONDS <= end)); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
wait_rc() {  # directory, seconds
    local end=$((SECONDS + $2 * VRN_WAIT_SCALE))
    while ((SECONDS <= end)); do [ -s "$1/rc" ] && return 0; sleep 0.1; done
    return 1
}
start() {  # directory, arguments...
    local dir=$1; shift
    tmux -L "$sock" kill-server 2>/dev/null
    sock="vrn2-startup-$$-$dir_count"
    dir_count=$((dir_count + 1))
    # Everything the program draws is kept, so that a screen shown only for
    # a moment (the banner) can still be seen.
    # The program starts once the pane's output is being logged.
    tmux -L "$sock" -f /dev/null new-session -d -s t -x 100 -y 30 "while [ ! -e '$dir/go' ]; do sleep 0.05; done; cd '$dir' && '$bin' $* 2>'$dir/err.txt'; echo \$? > '$dir/rc'; sleep 600"
    tmux -L "$sock" pipe-pane -t t "cat >> '$dir/tty.log'"
    : >"$dir/go"
}

# The demo configuration: banner, then the first screen until the time-out.
python3 "$src/tests/fixtures/demo/make_demo.py" "$tmp/demo" >/dev/null
start "$tmp/demo" "-C$tmp/demo/vireon.cfg" -T3
drawn() {  # directory, text: until the program has drawn it
    local end=$((SECONDS + 10 * VRN_WAIT_SCALE))
    while ((SECONDS <= end)); do grep -qF -- "$2" "$1/tty.log" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}
drawn "$tmp/demo" "Compiled on"
check "banner appears" $?
grep -qF "Open Edition" "$tmp/demo/tty.log"
check "banner shows its edition line" $?
wait_for "DEMO.ECHO" 10
check "first screen: the area list" $?
screen | grep -qF "Netmail"
check "area list shows the *.MSG area" $?
[ ! -s "$tmp/demo/rc" ]
check "waits before the time-out" $?
wait_rc "$tmp/demo" 10
check "-T ends the program" $?
[ "$(cat "$tmp/demo/rc" 2>/dev/null)" = 0 ]
check "time-out exit code 0" $?
[ -s "$tmp/demo/vireon.veo" ]
check "compiled configuration written" $?

# Configurations the program refuses: the first failing check decides.
base='ADDRESS 2:280/1'
area="AREADEF NETMAIL \"Netmail\" 0 NET Opus \"$tmp/net\" 2:280/1"
sep='AREASEP HEAD "--- Head ---" 0 NET'
cases=(
    "no areas|USERNAME Joe|$sep|There do not seem to be any mail areas defined.|Check your setup of mail areas."
    "no user name|$area||There do not seem to be any USERNAME's defined.|Check your setup of USERNAME's."
)
mkdir -p "$tmp/net"
for c in "${cases[@]}"; do
    IFS='|' read -r name l1 l2 problem advice <<<"$c"
    d="$tmp/case-${name// /_}"
    mkdir -p "$d"
    printf '%s\n%s\n%s\n' "$base" "$l1" "$l2" > "$d/vrn2.cfg"
    start "$d" "-C$d/vrn2.cfg"
    wait_rc "$d" 15
    [ "$(cat "$d/rc" 2>/dev/null)" = 33 ]
    check "$name: exit code 33" $?
    grep -q "^! .*$problem" "$d/vireon.log" 2>/dev/null
    check "$name: problem in the log" $?
    grep -q "^+ .*Advice: $advice" "$d/vireon.log" 2>/dev/null
    check "$name: advice in the log" $?
    grep -q "^! .*Config error exit" "$d/vireon.log" 2>/dev/null
    check "$name: error line in the log" $?
    ! grep -qi "unfree" "$d/vireon.log" 2>/dev/null
    check "$name: nothing left allocated" $?
done

# The area state file is written at exit only after the areas were scanned,
# so that counts never taken cannot overwrite good ones.
for scan in noscan scan; do
    d="$tmp/state-$scan"
    mkdir -p "$d"
    printf 'USERNAME Joe\n%s\n%s\nAREALISTSTATE Yes\n' "$base" "$area" > "$d/vrn2.cfg"
    opt=""
    [ "$scan" = noscan ] && opt="-NOSCAN"
    start "$d" "-C$d/vrn2.cfg" -T2 $opt
    wait_rc "$d" 15
    [ "$(cat "$d/rc" 2>/dev/null)" = 0 ]
    check "$scan: ends with 0" $?
    if [ "$scan" = noscan ]; then [ ! -e "$d/virelast.lst" ]; else [ -s "$d/virelast.lst" ]; fi
    check "$scan: area state file written only after a scan" $?
done

# Configuration errors are counted, shown, and a key is awaited.
d="$tmp/errors"
mkdir -p "$d"
printf 'USERNAME Joe\n%s\n%s\nNOSUCHWORD 1\nALSONOTAWORD\n' "$base" "$area" > "$d/vrn2.cfg"
start "$d" "-C$d/vrn2.cfg" -T2
wait_for "Total CFG errors found: 2. Press almost any key to continue." 10
check "error count shown" $?
sleep 3
[ ! -s "$d/rc" ] && ! screen | grep -qF "Compiled on"
check "waits for a key, also past the time-out" $?
tmux -L "$sock" send-keys -t t x
wait_for "NETMAIL" 10
check "start-up goes on after the key" $?
wait_rc "$d" 10
check "ends after the time-out" $?
exit $fail
