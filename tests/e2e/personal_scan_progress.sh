#!/usr/bin/env bash
# The personal-mail scan (Alt-P, all areas) of a large *.MSG area draws its
# progress on the terminal while it runs, and when it ends the result at once,
# the status line then giving the area's counts, no longer the progress.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin
need_cmd python3

c=$tmp/cfg
mkdir -p "$c/net" "$c/big" "$tmp/run" "$tmp/home"
# 60,000 messages to the user: one message file and links to it.
python3 - "$c/big" <<'PY' || die "message files"
import os, struct, sys
d = sys.argv[1]
hdr = (b"Ann Sender".ljust(36, b"\0") + b"Joe Sysop".ljust(36, b"\0") + b"Hello".ljust(72, b"\0")
       + b"01 Jan 26  00:00:00\0" + struct.pack("<13H", 0, 100, 200, 0, 200, 200, 2, 2, 0, 0, 0, 0, 0))
with open(os.path.join(d, "1.msg"), "wb") as f:
    f.write(hdr + b"Hello Joe.\r\0")
for i in range(2, 60001):
    os.link(os.path.join(d, "1.msg"), os.path.join(d, f"{i}.msg"))
PY
cat >"$c/vrn2.cfg" <<EOF
USERNAME Joe Sysop
ADDRESS 2:200/100
AREADEF NETMAIL "Netmail" 0 NET FTS1 "$c/net" 2:200/100
AREADEF BIG.AREA "Big area" 0 ECHO FTS1 "$c/big" 2:200/100
EOF

progress_without_result() {
    look fresh
    [[ $kit_shot == *"Scanning Area: BIG.AREA "* && $kit_shot != *" personal mail"* ]]
}

start_program 80 25
wait_for " Big area " 20 || die "area list"
keys M-p
wait_for " Scan PM " 10 && keys a
wait_until 30 progress_without_result
check "the progress line is on the terminal while the scan runs" $?
wait_for " Found 60000 personal mails in 1 area " 60
check "the result" $?
status=$(printf '%s\n' "$kit_shot" | tail -1)
[[ $status != *Scanning* && $status == *"BIG.AREA: 60000 msgs, 60000 unread, 60000 personal"* ]]
check "with the result the status line gives the counts: '$status'" $?
keys Escape
wait_gone " Found " 10
check "a key takes the result away" $?
keys M-x
wait_for "Quit Vireon?" 10 && keys y && wait_rc 15
check "the program ends" $?
exit $fail
