#!/usr/bin/env bash
# The memory of a SOUP import: makes a packet of N news messages (binary
# form, about 700 bytes each) for one JAM area and runs `vrn2 -IMPORTSOUP`
# in a pseudo-terminal under /usr/bin/time -v, once per count given; prints
# the count, the packet's size, the peak resident size and the wall time.
# Usage: tools/soup_memory.sh path/to/vrn2 [count...]   (default 10000 100000)
set -eu
bin=$(realpath "${1:?usage: soup_memory.sh path/to/vrn2 [count...]}")
shift
[ $# -gt 0 ] || set -- 10000 100000
command -v python3 >/dev/null && command -v script >/dev/null && [ -x /usr/bin/time ] || {
    echo "needs python3, script and /usr/bin/time" >&2
    exit 2
}
tmp=$(mktemp -d /tmp/vrn_soupmem.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

printf '%8s %10s %12s %8s\n' messages packet_kB max_rss_kB wall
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
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$tmp/time.txt")
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$tmp/time.txt")
    printf '%8s %10s %12s %8s\n' "$n" "$size" "$rss" "$wall"
done
