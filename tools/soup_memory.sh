#!/usr/bin/env bash
# The memory of a SOUP import: makes a packet of N news messages (binary
# form, about 700 bytes each) for one JAM area and runs `vrn2 -IMPORTSOUP`
# in a pseudo-terminal under /usr/bin/time -v, once per count given; prints
# the count, the packet's size, the peak resident size and the wall time.
# With crashmail installed, the same texts as FidoNet echomail in one packet
# are tossed by crashmail into a JAM area beside it, for its figures.
# Usage: tools/soup_memory.sh path/to/vrn2 [count...]   (default 10000 100000)
set -eu
bin=$(realpath "${1:?usage: soup_memory.sh path/to/vrn2 [count...]}")
shift
[ $# -gt 0 ] || set -- 10000 100000
if ! command -v python3 >/dev/null || ! command -v script >/dev/null || [ ! -x /usr/bin/time ]; then
    echo "needs python3, script and /usr/bin/time" >&2
    exit 2
fi
tmp=$(mktemp -d /tmp/vrn_soupmem.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

peak() {  # program count size: one line of the table from time's report
    local rss wall
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$tmp/time.txt")
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$tmp/time.txt")
    printf '%-9s %8s %10s %12s %8s\n' "$1" "$2" "$3" "$rss" "$wall"
}

crashmail_toss() {  # count
    local n=$1 c="$tmp/cm"
    rm -rf "$c"
    mkdir -p "$c/in" "$c/out" "$c/tmp" "$c/net" "$c/bad" "$c/jam"
    cat >"$c/prefs" <<PREFS
SYSOP "Joe Sysop"
LOGFILE "$c/log"
LOGLEVEL 1
DUPEFILE "$c/dupes" 200
DUPEMODE IGNORE
DEFAULTZONE 2
INBOUND "$c/in"
OUTBOUND "$c/out"
TEMPDIR "$c/tmp"
CREATEPKTDIR "$c/tmp"
PACKETDIR "$c/out"
STATSFILE "$c/stats"
AKA 2:200/100.0
DOMAIN "FidoNet"
NODE 2:200/200.0 "" ""
NETMAIL "NETMAIL" 2:200/100.0 MSG "$c/net"
AREA "BAD" 2:200/100.0 MSG "$c/bad"
AREA "BENCH.NEWS" 2:200/100.0 JAM "$c/jam/news"
EXPORT 2:200/200.0
PREFS
    python3 - "$c/in/00000001.pkt" "$n" <<'PY'
import struct, sys
out, n = sys.argv[1], int(sys.argv[2])
# A type 2 packet from 2:200/200 to 2:200/100.
head = struct.pack('<12H', 200, 100, 2000, 0, 1, 0, 0, 0, 0, 2, 200, 200)
head += bytes([0xFE, 0]) + bytes(8) + struct.pack('<2H', 2, 2) + bytes(20)
with open(out, 'wb') as f:
    f.write(head)
    for i in range(n):
        text = 'AREA:BENCH.NEWS\r\x01MSGID: 2:200/200 %08x\r' % i
        text += ('A line of the body of message %d, long enough to look like text.\r' % i) * 8
        text += '--- bench\r * Origin: bench (2:200/200)\r'
        f.write(struct.pack('<7H', 2, 200, 100, 200, 200, 0, 0) + b'01 Jan 00  00:00:00\0')
        f.write(b'All\0' + b'Writer %d\0' % i + b'Message %d\0' % i + text.encode() + b'\0')
    f.write(bytes(2))
PY
    local size=$(($(stat -c %s "$c/in/00000001.pkt") / 1024))
    (cd "$c" && /usr/bin/time -v -o "$tmp/time.txt" crashmail SETTINGS "$c/prefs" TOSS NOSECURITY \
        >/dev/null 2>&1) || echo "warning: crashmail failed on $n" >&2
    [ "$(stat -c %s "$c/jam/news.jdx" 2>/dev/null || echo 0)" -eq $((8 * n)) ] ||
        echo "warning: crashmail did not toss all $n" >&2
    peak crashmail "$n" "$size"
}

printf '%-9s %8s %10s %12s %8s\n' program messages packet_kB max_rss_kB wall
for n in "$@"; do
    rm -rf "$tmp/run"
    mkdir -p "$tmp/run/cfg" "$tmp/run/home" "$tmp/run/sin" "$tmp/run/jam" "$tmp/run/cwd"
    python3 - "$tmp/run/sin" "$n" <<'PY'
import os, sys
d, n = sys.argv[1], int(sys.argv[2])
with open(os.path.join(d, 'AREAS'), 'w') as f:
    f.write('0000001\tbench.news\tBn\n')
with open(os.path.join(d, '0000001.MSG'), 'wb') as f:
    for i in range(n):
        text = ("From: Writer %d <w%d@example.org>\nNewsgroups: bench.news\n"
                "Subject: Message %d\nMessage-ID: <m%d@example.org>\n"
                "Date: Sat, 01 Jan 2000 00:00:00 +0000\n\n" % (i, i, i, i))
        text += ("A line of the body of message %d, long enough to look like text.\n" % i) * 8
        b = text.encode()
        f.write(len(b).to_bytes(4, 'big') + b)
PY
    size=$(($(stat -c %s "$tmp/run/sin/0000001.MSG") / 1024))
    cat >"$tmp/run/cfg/vrn2.cfg" <<EOF
USERNAME Joe Sysop
ADDRESS 2:200/100
ORIGIN Test point of Joe
AREADEF BENCH.NEWS "Bench news" 0 NEWS JAM "$tmp/run/jam/news" 2:200/100
SOUPINDIR $tmp/run/sin
EOF
    # -T1 leaves the program a second after the import, at the area screen.
    (cd "$tmp/run/cwd" && HOME="$tmp/run/home" TERM=xterm script -qec \
        "/usr/bin/time -v -o '$tmp/time.txt' '$bin' -C'$tmp/run/cfg/vrn2.cfg' -NOSCAN -IMPORTSOUP -T1" \
        /dev/null >/dev/null)
    [ ! -e "$tmp/run/sin/0000001.MSG" ] || echo "warning: the packet of $n was not imported" >&2
    peak vrn2 "$n" "$size"
    if command -v crashmail >/dev/null; then crashmail_toss "$n"; fi
done
