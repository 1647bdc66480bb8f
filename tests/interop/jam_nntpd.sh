#!/bin/bash
# A JAM base written by our driver, served by jamnntpd (an independent JAM
# implementation, run as its i386 build under qemu-user), and articles posted
# through jamnntpd read back by our driver.
set -u
BUILD=${VRN_BUILD_DIR:?VRN_BUILD_DIR not set}
TOOL=$BUILD/tests/vrn_jamtool
[ -x "$TOOL" ] || TOOL=$(find "$BUILD" -name vrn_jamtool -type f -perm -u+x | head -1)
[ -x "$TOOL" ] || { echo "vrn_jamtool not built"; exit 1; }

W=$(mktemp -d /tmp/jam_nntpd.XXXXXX)
SERVER=
cleanup() {
    [ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null && wait "$SERVER" 2>/dev/null
    rm -rf "$W"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# shellcheck source=../support/test_tools.bash
. "$(dirname "$0")/../support/test_tools.bash"
need_cmd qemu-i386-static
ROOT=$(jamnntpd_root) || exit 1
NNTPD=(qemu-i386-static -L "$ROOT" "$ROOT/usr/sbin/jamnntpd")

# --- Our side writes the base: new messages, a reply, a changed and a deleted message.
B=$W/base/test
mkdir -p "$W/base"
printf '\001MSGID: 2:5020/1 0000aaaa\nFirst body line\nsecond line\n--- Vireon\n * Origin: Test (2:5020/1)\n' >"$W/t1"
printf '\001MSGID: 2:5020/1 0000bbbb\nReply body\n' >"$W/t2"
printf '\001MSGID: 2:5020/1 0000cccc\nOld text\n' >"$W/t3"
printf '\001MSGID: 2:5020/1 0000cccc\nChanged text, now longer than before\n' >"$W/t3b"
printf 'To be deleted\n' >"$W/t4"
printf 'Last one\n' >"$W/t5"
[ "$("$TOOL" "$B" 4 new "Sysop" "All" "First subject" "$W/t1")" = 1 ] || fail "new 1"
[ "$("$TOOL" "$B" 4 new "Second Writer" "Sysop" "Re: First subject" "$W/t2" 1)" = 2 ] || fail "reply 2"
[ "$("$TOOL" "$B" 4 new "Sysop" "All" "Old subject" "$W/t3")" = 3 ] || fail "new 3"
"$TOOL" "$B" 4 change 3 "Changed subject" "$W/t3b" || fail "change 3"
[ "$("$TOOL" "$B" 4 new "Sysop" "All" "Doomed" "$W/t4")" = 4 ] || fail "new 4"
"$TOOL" "$B" 4 delete 4 || fail "delete 4"
[ "$("$TOOL" "$B" 4 new "Third Writer" "All" "Last subject" "$W/t5")" = 5 ] || fail "new 5"

# --- jamnntpd configuration and start on a free loopback port.
echo "TEST.ECHO A 2:5020/1 $B" >"$W/groups"
echo "127.0.0.1 A -" >"$W/allow"
echo 'tester secret A A "Test Poster"' >"$W/users"
printf 'defaultread LATIN-1\nread LATIN-1 iso-8859-1\ndefaultpost iso-8859-1\npost iso-8859-1 LATIN-1\npostalias us-ascii iso-8859-1\n' >"$W/xlat"
for try in 1 2 3 4 5; do
    PORT=$((20000 + RANDOM % 20000))
    "${NNTPD[@]}" -p "$PORT" -g "$W/groups" -a "$W/allow" -u "$W/users" -x "$W/xlat" \
        -l "$W/nntpd.log" -noecholog >"$W/nntpd.out" 2>&1 &
    SERVER=$!
    for i in $(seq 600); do
        (exec 3<>/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break 2
        kill -0 "$SERVER" 2>/dev/null || break
        sleep 0.1
    done
    kill "$SERVER" 2>/dev/null; wait "$SERVER" 2>/dev/null; SERVER=
done
[ -n "$SERVER" ] || { cat "$W/nntpd.out"; fail "jamnntpd did not start"; }

export PORT TOOL B
python3 - <<'PY' || { cat "$W/nntpd.log"; fail "NNTP checks"; }
import os, socket, subprocess, sys

port, tool, base = int(os.environ["PORT"]), os.environ["TOOL"], os.environ["B"]
errors = []
def check(cond, what):
    if not cond:
        errors.append(what)
        print("  mismatch:", what)

class Nntp:
    def __init__(self):
        self.f = socket.create_connection(("127.0.0.1", port), timeout=30).makefile("rwb")
        self.line()
    def line(self):
        return self.f.readline().decode("latin-1").rstrip("\r\n")
    def cmd(self, c):
        self.f.write((c + "\r\n").encode("latin-1")); self.f.flush()
        return self.line()
    def block(self):
        out = []
        while True:
            l = self.line()
            if l == ".": return out
            out.append(l[1:] if l.startswith("..") else l)
    def article(self, n):
        r = self.cmd("ARTICLE %d" % n)
        if not r.startswith("220"): return None, None
        lines = self.block()
        sep = lines.index("")
        head = {}
        for h in lines[:sep]:
            k, _, v = h.partition(": ")
            head[k.lower()] = v
        return head, lines[sep + 1:]
    def post(self, headers, body):
        r = self.cmd("POST")
        check(r.startswith("340"), "POST accepted: " + r)
        for h in headers: self.f.write((h + "\r\n").encode("latin-1"))
        self.f.write(b"\r\n")
        for l in body: self.f.write((("." + l) if l.startswith(".") else l).encode("latin-1") + b"\r\n")
        self.f.write(b".\r\n"); self.f.flush()
        r = self.line()
        check(r.startswith("240"), "posted: " + r)

def show(n):
    out = subprocess.run([tool, base, "4", "show", str(n)], capture_output=True, text=True,
                         encoding="latin-1").stdout
    fields, text, in_text = {}, [], False
    for l in out.splitlines():
        if in_text:
            if l == "end": break
            text.append(l)
        elif l == "text:":
            in_text = True
        else:
            k, _, v = l.partition(": ")
            fields[k] = v.strip() if k == "replies" else v
    fields["replies"] = out.split("replies:")[1].split("\n")[0].split()
    return fields, text

# 1. Our base as jamnntpd lists it.
c = Nntp()
r = c.cmd("GROUP TEST.ECHO").split()
check(r[0] == "211", "GROUP: %s" % r)
listed = subprocess.run([tool, base, "4", "list"], capture_output=True, text=True).stdout.splitlines()
check([l.split("|")[0] for l in listed] == ["1", "2", "3", "5"], "our list: %r" % listed)
c.cmd("XOVER 1-10")
over = {int(l.split("\t")[0]): l.split("\t") for l in c.block()}
want = {1: ("First subject", "Sysop -> All"), 2: ("Re: First subject", "Second Writer -> Sysop"),
        3: ("Changed subject", "Sysop -> All"), 5: ("Last subject", "Third Writer -> All")}
check(sorted(over) == [1, 2, 3, 5], "listed articles %s" % sorted(over))
# jamnntpd counts index records (the deleted one too) from the first to the last.
check(r[1:4] == ["5", "1", "5"], "GROUP count, low, high: %s" % r)
for n, (subj, frm) in want.items():
    if n not in over: continue
    check(over[n][1] == subj, "subject of %d: %r" % (n, over[n][1]))
    check(over[n][2].startswith('"%s"' % frm), "from of %d: %r" % (n, over[n][2]))
    check(over[n][3] == "Tue, 14 Nov 2023 22:13:20 GMT", "date of %d: %r" % (n, over[n][3]))
texts = {1: ["First body line", "second line", "--- Vireon"], 2: ["Reply body"],
         3: ["Changed text, now longer than before"], 5: ["Last one"]}
for n, t in texts.items():
    head, body = c.article(n)
    check(head is not None, "article %d retrievable" % n)
    if head is None: continue
    check(body[:len(t)] == t, "text of %d: %r" % (n, body))
    check(head.get("subject") == want[n][0], "Subject header of %d" % n)
head, _ = c.article(2)
check(head and head.get("references") == "<1$TEST.ECHO@JamNNTPd>", "reply 2 refers to 1: %r" % head)
check(head and head.get("x-jam-replyid") == "2:5020/1 0000aaaa", "REPLY of 2: %r" % head)
head, _ = c.article(4)
check(head is None, "deleted message 4 is not served")

# 2. Articles posted through jamnntpd, read back by our driver.
check(c.cmd("AUTHINFO USER tester").startswith("381"), "AUTHINFO USER")
check(c.cmd("AUTHINFO PASS secret").startswith("281"), "AUTHINFO PASS")
c.post(["From: Test Poster <tester@example.org>", "Newsgroups: TEST.ECHO",
        "Subject: Posted from news"], ["A posted body", "with two lines"])
c.post(["From: Test Poster <tester@example.org>", "Newsgroups: TEST.ECHO",
        "Subject: Re: First subject", "References: <1$TEST.ECHO@JamNNTPd>"], ["Posted reply"])
c.cmd("QUIT")

f, t = show(6)
check(f.get("from") == "Test Poster", "posted from: %r" % f.get("from"))
check(f.get("subject") == "Posted from news", "posted subject: %r" % f.get("subject"))
check(f.get("orig") == "2:5020/1", "posted origin: %r" % f.get("orig"))
check(f.get("msgid", "").startswith("2:5020/1 "), "posted MSGID: %r" % f.get("msgid"))
check(f.get("pid", "").startswith("JamNNTPd"), "posted PID: %r" % f.get("pid"))
check(int(f.get("written", "0")) > 1600000000, "posted date: %r" % f.get("written"))
check("@MSGID: " + f.get("msgid", "") in t, "MSGID control line: %r" % t)
check(any(l.startswith("@CHRS: LATIN-1") for l in t), "CHRS control line: %r" % t)
check(any(l.startswith("@TZUTC: ") for l in t), "TZUTC control line: %r" % t)
check(any(l.startswith("@REPLYADDR") for l in t), "REPLYADDR control line: %r" % t)
check("A posted body" in t and "with two lines" in t, "posted text: %r" % t)
check(any(l.startswith(" * Origin:") for l in t), "posted origin line: %r" % t)

f7, t7 = show(7)
first, _ = show(1)
check(f7.get("replyto") == "1", "posted reply links to 1: %r" % f7.get("replyto"))
check(f7.get("reply") == "2:5020/1 0000aaaa", "posted REPLY: %r" % f7.get("reply"))
check("7" in first.get("replies", []), "message 1 lists reply 7: %r" % first.get("replies"))

# 3. Our reply to a posted message links to it, and jamnntpd sees the link.
open(base + ".reply", "w").write("Our answer\n")
n = subprocess.run([tool, base, "4", "new", "Sysop", "Test Poster", "Re: Posted from news",
                    base + ".reply", "6"], capture_output=True, text=True).stdout.strip()
check(n == "8", "our reply number: %r" % n)
f8, _ = show(8)
f6, _ = show(6)
check(f8.get("replyto") == "6", "our reply links to 6: %r" % f8.get("replyto"))
check(f8.get("reply") == f6.get("msgid"), "our REPLY is the posted MSGID: %r" % f8.get("reply"))
check(f6.get("replies") == ["8"], "posted message lists our reply: %r" % f6.get("replies"))
c = Nntp()
c.cmd("GROUP TEST.ECHO")
head, body = c.article(8)
check(head and head.get("references") == "<6$TEST.ECHO@JamNNTPd>", "jamnntpd links 8 to 6: %r" % head)
check(body and body[0] == "Our answer", "text of 8: %r" % body)
c.cmd("QUIT")

# 4. A message of ours in LATIN-1 is served with that character set.
with open(base + ".latin", "wb") as f:
    f.write(b"\x01CHRS: LATIN-1 2\n" + "Grüße aus Köln".encode("latin-1") + b"\n")
n = subprocess.run([tool, base, "4", "new", "Sysop", "All", "Latin one", base + ".latin"],
                   capture_output=True, text=True).stdout.strip()
check(n == "9", "latin message number: %r" % n)
c = Nntp()
c.cmd("GROUP TEST.ECHO")
head, body = c.article(9)
check(head is not None and "iso-8859-1" in head.get("content-type", "").lower(),
      "charset of 9: %r" % (head and head.get("content-type")))
check(body is not None and "Grüße aus Köln" in body, "latin text of 9: %r" % body)
c.cmd("QUIT")

print("%d mismatches" % len(errors))
sys.exit(1 if errors else 0)
PY
echo "PASS"
