# Shared by the terminal tests (sourced, not run): driving vrn2 in tmux and a
# configuration whose *.MSG areas a real tosser filled and whose JAM area our
# driver wrote.
#
# The caller sets: bin (the program), tmp (a scratch directory it removes);
# run_as, when set, is the command line that runs the program as another user.

# The common start of a terminal test: the program, a scratch directory removed
# at the end with the program's tmux server, no configuration found through
# the environment (the variables named are unset too), UTF-8 output.
kit_begin() {  # further environment variables to unset...
    bin=${VRN2_BIN:?VRN2_BIN not set}
    tmp=$(mktemp -d)
    trap 'stop_program; rm -rf "$tmp"' EXIT
    unset VRN2 VIREON VRN VRNCMD "$@"
    export LC_ALL=C.UTF-8
    # A pipe nobody writes to: reading it with a time-out is a pause that
    # starts no process (the waits below poll ten times a second).
    mkfifo "$tmp/nap"
    exec {kit_nap_fd}<>"$tmp/nap"
}
nap() {  # seconds
    if [ -n "${kit_nap_fd:-}" ]; then read -rt "$1" -u "$kit_nap_fd" || :; else sleep "$1"; fi
}

fail=0
check() {  # description, condition result; a failure shows the screen as it was
    if [ "$2" -ne 0 ]; then
        echo "FAIL: $1"
        fail=1
        screen | sed 's/^/    | /'
    else
        echo "ok: $1"
    fi
}
die() { echo "FAIL: $*"; exit 1; }

sock="vrn2-e2e-$$"
kit_runs=0
screen() { tmux -L "$sock" capture-pane -p -t t 2>/dev/null; }
# Screen text with trailing blanks dropped, for whole-line comparisons.
screen_lines() { screen | sed 's/[[:space:]]*$//'; }
keys() { tmux -L "$sock" send-keys -t t "$@"; }
# The waits poll the screen until a deadline: the seconds given, times
# VRN_WAIT_SCALE (slow sanitizer builds on loaded machines), so a pass is as
# quick as the program and a failure takes the whole time-out.
deadline() { echo $((SECONDS + $1 * VRN_WAIT_SCALE)); }
# Whether the program wrote to its terminal since the last look (what it wrote
# is read past in the log): the screen does not change without that, so a poll
# that finds nothing new starts no process. True when there is no log.
tty_moved() {
    [ -n "${kit_tty_fd:-}" ] || return 0
    local chunk moved=1 i
    for ((i = 0; i < 64; i++)); do
        IFS= read -r -d '' -n 65536 -u "$kit_tty_fd" chunk || [ -n "$chunk" ] || break
        moved=0
    done
    return $moved
}
# The screen into kit_shot when the program wrote since the last look, or
# always with "fresh"; false when it is as it was.
look() {  # [fresh]
    if tty_moved || [ -n "${1:-}" ]; then
        kit_shot=$(screen)
        return 0
    fi
    return 1
}
wait_for() {  # fixed text, seconds: until the screen shows it
    local end fresh=fresh
    end=$(deadline "$2")
    while ((SECONDS <= end)); do
        if look $fresh; then [[ $kit_shot == *"$1"* ]] && return 0; fi
        fresh=
        nap 0.1
    done
    return 1
}
wait_gone() {  # fixed text, seconds: until the screen no longer shows it
    local end fresh=fresh
    end=$(deadline "$2")
    while ((SECONDS <= end)); do
        if look $fresh; then [[ $kit_shot == *"$1"* ]] || return 0; fi
        fresh=
        nap 0.1
    done
    return 1
}
wait_re() {  # extended regular expression, seconds
    local end fresh=fresh
    end=$(deadline "$2")
    while ((SECONDS <= end)); do
        if look $fresh; then printf '%s\n' "$kit_shot" | grep -qE -- "$1" && return 0; fi
        fresh=
        nap 0.1
    done
    return 1
}
wait_until() {  # seconds, command...: until the command succeeds
    local end
    end=$(deadline "$1")
    shift
    while ((SECONDS <= end)); do
        "$@" && return 0
        nap 0.1
    done
    return 1
}
# The line that carries the text (first match), blanks at the end removed.
line_with() { screen_lines | grep -F -- "$1" | head -1; }
wait_rc() {  # seconds: until the program has ended
    local end
    end=$(deadline "$1")
    while ((SECONDS <= end)); do [ -s "$tmp/rc" ] && return 0; nap 0.1; done
    return 1
}
# Bells the program rang: they are in what it wrote to the terminal.
bell_count() { tr -cd '\a' <"$tmp/tty.log" 2>/dev/null | wc -c; }
wait_bell() {  # count before, seconds: until a further bell was rung
    local end
    end=$(deadline "$2")
    local fresh=fresh
    while ((SECONDS <= end)); do
        if tty_moved || [ -n "$fresh" ]; then [ "$(bell_count)" -gt "$1" ] && return 0; fi
        fresh=
        nap 0.1
    done
    return 1
}
stop_program() { tmux -L "$sock" kill-server 2>/dev/null; }
# Each run gets a tmux server of its own (a new socket name), so a server that
# is still going away never meets the next session. The program starts only
# once the pane's output is being logged.
start_program() {  # columns, rows, arguments...
    local cols=$1 rows=$2
    shift 2
    stop_program
    sock="vrn2-e2e-$$-$kit_runs"
    kit_runs=$((kit_runs + 1))
    rm -f "$tmp/rc" "$tmp/tty.log" "$tmp/go"
    # The log the pane's output is appended to, followed by the waits.
    : >"$tmp/tty.log"
    [ -z "${kit_tty_fd:-}" ] || exec {kit_tty_fd}<&-
    exec {kit_tty_fd}<"$tmp/tty.log"
    tmux -L "$sock" -f /dev/null new-session -d -s t -x "$cols" -y "$rows" \
        "while [ ! -e '$tmp/go' ]; do sleep 0.05; done; cd '$tmp/run' && TZ=UTC HOME='$tmp/home' ${run_as:-} '$bin' -C'${cfg_file:-$tmp/cfg/vrn2.cfg}' $* 2>'$tmp/err.txt'; echo \$? > '$tmp/rc'; sleep 600"
    tmux -L "$sock" pipe-pane -t t "cat >> '$tmp/tty.log'"
    : >"$tmp/go"
}

# shellcheck source=../support/test_tools.bash
. "$(dirname "${BASH_SOURCE[0]}")/../support/test_tools.bash"
need_crashmail() { need_cmd crashmail crashwrite; }

need_tool() {  # target name: path of one of the test tools
    local b=${VRN_BUILD_DIR:?VRN_BUILD_DIR not set}
    [ -x "$b/tests/$1" ] || cmake --build "$b" --target "$1" >/dev/null 2>&1 || die "no $1"
    echo "$b/tests/$1"
}

# The high-water mark a *.MSG area keeps in the reply-to field of 1.msg.
highwater() { od -A n -t u2 -j 184 -N 2 "$1/1.msg" | tr -d ' '; }

# Packet dates as the header shows them, by subject (file "$tmp/dates").
date_of() { sed -n "s/^$1|//p" "$tmp/dates"; }

# A packet for the tosser's inbound (made by make_areas), its date kept by subject.
crash_write() {  # text file, crashwrite arguments...
    local t="$tmp/toss" text=$1 subj= i
    shift
    local a=("$@")
    for ((i = 0; i < ${#a[@]}; i++)); do [ "${a[i]}" = SUBJECT ] && subj=${a[i + 1]}; done
    rm -rf "$t/cw" && mkdir -p "$t/cw"
    crashwrite DIR "$t/cw" TEXT "$text" "$@" >"$t/cw.out" 2>&1 || die "crashwrite $subj"
    echo "$subj|$(sed -n 's/^ Date: *//p' "$t/cw.out" | head -1)" >>"$tmp/dates"
    # The tosser takes packets in name order: number them in the order written.
    crash_packets=$((${crash_packets:-0} + 1))
    mv "$t/cw/"*.pkt "$t/in/$(printf '%08x' "$crash_packets").pkt" || die "packet of $subj"
}
crash_toss() {
    (cd "$tmp/toss" && crashmail SETTINGS "$tmp/toss/crashmail.prefs" TOSS NOSECURITY \
        >"$tmp/toss/toss.out" 2>&1) || die "crashmail TOSS"
}
# An export scan leaves the tosser's high-water mark in 1.msg, as on a live system.
crash_scan() {
    (cd "$tmp/toss" && crashmail SETTINGS "$tmp/toss/crashmail.prefs" SCAN \
        >"$tmp/toss/scan.out" 2>&1) || die "crashmail SCAN"
    # Only echomail areas keep the mark there; a netmail 1.msg is a message like any other.
    rm -f "$tmp/cfg/net/1.msg"
}

# The test configuration: user Joe Sysop at 2:200/100, a netmail and an echomail
# *.MSG area tossed by crashmail, a JAM echo area written through our driver,
# with separators between them, kept in configuration order by type; every
# area scanned at start.
make_areas() {  # further configuration lines
    need_crashmail
    local jamtool
    jamtool=$(need_tool vrn_jamtool) || exit 1
    local t="$tmp/toss" c="$tmp/cfg"
    mkdir -p "$t/in" "$t/out" "$t/tmp" "$t/bad" "$c/net" "$c/echo" "$c/jam" "$tmp/run" "$tmp/home"
    cat >"$t/crashmail.prefs" <<EOF
SYSOP "Joe Sysop"
LOGFILE "$t/crashmail.log"
LOGLEVEL 5
DUPEFILE "$t/dupes" 200
DUPEMODE IGNORE
DEFAULTZONE 2
INBOUND "$t/in"
OUTBOUND "$t/out"
TEMPDIR "$t/tmp"
CREATEPKTDIR "$t/tmp"
PACKETDIR "$t/out"
STATSFILE "$t/stats"
MSG_HIGHWATER
AKA 2:200/100.0
DOMAIN "FidoNet"
NODE 2:200/200.0 "" "" PACKNETMAIL
NETMAIL "NETMAIL" 2:200/100.0 MSG "$c/net"
AREA "BAD" 2:200/100.0 MSG "$t/bad"
AREA "TEST.ECHO" 2:200/100.0 MSG "$c/echo"
EOF
    : >"$tmp/dates"
    printf 'Hello Joe,\n\nthis netmail came through the tosser.\n' >"$t/n1.txt"
    printf 'A second netmail for you.\n' >"$t/n2.txt"
    {
        printf 'First echo message.\n\n'
        printf 'This paragraph is one long line that has to be wrapped at the screen width by the reader so that no word is cut off at the right edge of the terminal window, and it ends here with WRAPEND.\n'
        printf '\nBye.\n'
    } >"$t/e1.txt"
    printf 'Second echo message, for Joe.\n' >"$t/e2.txt"
    printf 'Third echo message.\n' >"$t/e3.txt"
    crash_write "$t/n1.txt" FROMNAME "Alice Sender" FROMADDR 2:200/200.5 TONAME "Joe Sysop" \
        TOADDR 2:200/100 SUBJECT "Netmail one"
    crash_write "$t/n2.txt" FROMNAME "Bob Other" FROMADDR 2:200/300 TONAME "Joe Sysop" \
        TOADDR 2:200/100 SUBJECT "Netmail two"
    crash_write "$t/e1.txt" FROMNAME "Carol Echo" FROMADDR 2:200/200 TONAME "All" \
        SUBJECT "Echo one" AREA TEST.ECHO ORIGIN "Carol's origin"
    crash_write "$t/e2.txt" FROMNAME "Dave Writer" FROMADDR 2:200/200 TONAME "Joe Sysop" \
        SUBJECT "Echo two" AREA TEST.ECHO ORIGIN "Dave's origin"
    crash_write "$t/e3.txt" FROMNAME "Eve Third" FROMADDR 2:200/200 TONAME "All" \
        SUBJECT "Echo three" AREA TEST.ECHO ORIGIN "Eve's origin"
    crash_toss
    [ "$(ls "$c/net" | wc -l)" -ge 2 ] && [ "$(ls "$c/echo" | wc -l)" -ge 3 ] ||
        die "tossed: $(ls "$c/net" "$c/echo")"

    printf 'The first message of the JAM area.\n' >"$t/j1.txt"
    printf 'An answer to the first one.\n' >"$t/j2.txt"
    printf 'A third message.\n' >"$t/j3.txt"
    "$jamtool" "$c/jam/jamecho" 4 new "Frank Jam" "All" "Jam first" "$t/j1.txt" >/dev/null &&
        "$jamtool" "$c/jam/jamecho" 4 new "Gina Reply" "Frank Jam" "Re: Jam first" "$t/j2.txt" 1 >/dev/null &&
        "$jamtool" "$c/jam/jamecho" 4 new "Hank Jam" "All" "Jam third" "$t/j3.txt" >/dev/null ||
        die "vrn_jamtool"

    cat >"$c/vrn2.cfg" <<EOF
USERNAME Joe Sysop
ADDRESS 2:200/100
ORIGIN Test point of Joe
AREASCAN *
AREAORDER TO
AREASEP NETHEAD "Netmail areas" 0 NET
AREADEF NETMAIL "Crash netmail" 0 NET FTS1 "$c/net" 2:200/100
AREASEP ECHOHEAD "Echomail areas" 0 ECHO
AREADEF JAM.ECHO "Jam echo" 0 ECHO JAM "$c/jam/jamecho" 2:200/100
AREADEF TEST.ECHO "Crash echo" 0 ECHO FTS1 "$c/echo" 2:200/100
${1:-}
EOF
}

# The cursor's place on the screen, "column row" (both from 0).
cursor_at() { tmux -L "$sock" display -p -t t '#{cursor_x} #{cursor_y}' 2>/dev/null; }
wait_cursor() {  # "column row" or "* row", seconds: until the cursor stands there
    local end
    end=$(deadline "$2")
    while ((SECONDS <= end)); do
        # shellcheck disable=SC2053
        [[ "$(cursor_at)" == $1 ]] && return 0
        nap 0.1
    done
    return 1
}
# The header form of a message being written, accepted as it stands: from the
# to-name field (row 3) Enter moves on to the subject (row 4), Enter there
# takes the form. False when no form showed.
accept_header() {
    wait_for "F10: Addressbook" 15 || return 1
    if [[ "$(cursor_at)" == *" 3" ]]; then
        keys Enter
        wait_cursor "* 4" 10 || return 1
    fi
    keys Enter
}
# From the area list of make_areas' configuration into TEST.ECHO, reading its
# first message. False when the list or the message did not show.
# In the internal editor about to open: a line of text typed and the save menu
# brought up. False when a step did not show.
type_to_save_menu() {  # text
    wait_for "Internal Editor" 10 || return 1
    keys Enter
    wait_re 'Edit [0-9]+,1\.' 10 || return 1
    keys -l "$1"
    wait_for "$1" 10 || return 1
    keys M-s
    wait_for "Yes, it's great stuff" 10
}
open_test_echo() {
    wait_re ' Crash echo +[0-9]+ ' 20 || return 1
    keys Home
    keys -l TEST.ECHO
    keys Enter
    wait_for " Subj : Echo one" 20
}
# A configuration of user Joe Sysop at 2:200/100 that reads the sets named
# through the tables shipped for a screen code page, into cfg_file.
xlat_config() {  # file, code page of the tables, "SET:table" ("CP866:cp866") ..., "--", further lines ...
    local file=$1 page=$2
    shift 2
    {
        printf 'USERNAME Joe Sysop\nADDRESS 2:200/100\nXLATSOURCEDIR %s\nXLATLOCAL IBMPC\n' \
            "$src/xlat/cp$page/"
        while [ $# -gt 0 ] && [ "$1" != -- ]; do
            printf 'XLATTABLE %s IBMPC %s_in.chs\n' "${1%%:*}" "${1#*:}"
            shift
        done
        [ $# -eq 0 ] || shift
        printf '%s\n' "$@"
    } >"$file"
    cfg_file=$file
}
# A new message in TEST.ECHO (make_areas' configuration) taken up from an
# unfinished one of these text lines. False unless the editor starts on it.
edit_unfinished() {  # text line...
    {
        printf '%s\r\n' '+$!$+ Vireon Internal Editor: Unfinished Message!'
        printf '%s\r\n' "$@"
    } >"$tmp/cfg/vireon.msg"
    open_test_echo || return 1
    keys e
    accept_header && wait_for "Internal Editor" 10 || return 1
    keys Enter
    wait_for "Unfinished message found!" 15 || return 1
    keys Space
    wait_re 'Edit 1,1\.' 15
}
# The text of TEST.ECHO's newest message without its control lines, tear line
# and origin.
stored_echo_text() {
    local tool dir=$tmp/cfg/echo newest
    tool=$(need_tool vrn_msgtool) || return 1
    newest=$("$tool" list "$dir" | sort -n | tail -1)
    "$tool" dump "$dir" "$newest" --type=echo | sed '1,/^text:$/d' |
        grep -v -e '^\^A' -e $'^\x01' -e '^---' -e '^ \* Origin'
}

# Another program's classic fcntl lock on one byte of a file, held by a process
# of its own (lock_holder) until let_go_lock. False when it was not taken.
lock_holder=
hold_lock() {  # file, byte
    rm -f "$tmp/locked" "$tmp/release"
    python3 - "$1" "$2" "$tmp/locked" "$tmp/release" <<'PY' &
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, int(sys.argv[2]))
open(sys.argv[3], 'w').close()
while not os.path.exists(sys.argv[4]):
    time.sleep(0.05)
PY
    lock_holder=$!
    wait_until 20 test -e "$tmp/locked"
}
let_go_lock() {
    touch "$tmp/release"
    wait "$lock_holder"
    lock_holder=
}
