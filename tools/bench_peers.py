#!/usr/bin/env python3
"""Times each job of the program beside the best tool for it, on the same
generated input in the same run: the two sides alternate, each round once, and
the table gives medians and the ratio of the medians. Called by
tools/bench_peers.sh, which builds the release first."""

import argparse
import fcntl
import json
import os
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

# ---- running and timing ------------------------------------------------------


class Sample:
    def __init__(self, seconds, rss_kb=0, rate=None, cpu=None):
        self.seconds = seconds  # wall-clock time of the job
        self.rss_kb = rss_kb  # peak resident memory, 0 when not known
        self.rate = rate  # bytes per second, for the search and translation rows
        self.cpu = cpu  # processor time (user and system) of the job, when known


# The launcher (tools/peakrun.c, built into the work directory) and the core
# both sides are pinned to; set by main().
LAUNCHER = None
PIN = []


def launched(argv):
    """argv run through the launcher (pinned when asked): the launcher execs
    the program afresh and writes its wall time and its own peak memory to a
    file, whatever this interpreter's size. Returns (argv, report file)."""
    fd, report = tempfile.mkstemp(prefix="vrn_peak_")
    os.close(fd)
    return PIN + [LAUNCHER, report] + list(argv), report


def read_report(report):
    """(seconds, peak kB, status, processor seconds) the launcher wrote, or None."""
    try:
        with open(report) as f:
            parts = f.read().split()
        return float(parts[0]), int(parts[1]), int(parts[2]), float(parts[3])
    except (OSError, ValueError, IndexError):
        return None
    finally:
        try:
            os.unlink(report)
        except OSError:
            pass


def run_piped(argv, cwd=None, env=None, discard=False):
    """Runs to the end with its output read through a pipe (grep writing to
    /dev/null stops at the first match), or, with `discard`, written to
    /dev/null (cat: a pipe would time this interpreter's reading). Time and
    peak memory are the launcher's figures for the program alone."""
    full, report = launched(argv)
    p = subprocess.Popen(full, cwd=cwd, env=env,
                         stdout=subprocess.DEVNULL if discard else subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    while not discard and p.stdout.read(1 << 16):
        pass
    p.wait()
    got = read_report(report)
    if got is None or got[2] not in (0, 1):
        raise RuntimeError(f"{argv[0]} ended with {got and got[2]}")
    return Sample(got[0], got[1], cpu=got[3])


def read_pty(fd, pid, done, t0, limit, name):
    """Reads what the program writes on its terminal until done(tail) says the
    job is over, or, with no `done`, until the program ends. Returns the
    seconds since t0 and whether the program ended by itself."""
    tail = b""
    while True:
        r, _, _ = select.select([fd], [], [], 0.002)
        if r:
            try:
                tail = (tail + os.read(fd, 1 << 16))[-4000:]
            except OSError:
                pass
        if done is not None and done(tail):
            return time.perf_counter() - t0, False
        wpid, _ = os.waitpid(pid, os.WNOHANG)
        if wpid:
            if done is not None:
                raise RuntimeError(f"{name} ended before its job was done: {tail!r}")
            return time.perf_counter() - t0, True
        if time.perf_counter() - t0 > limit:
            raise RuntimeError(f"{name} took more than {limit} s")


def stop_launched(pid, ended):
    """Ends a launched job (the launcher kills the program and still reports)."""
    if not ended:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)


def run_in_pty(argv, done=None, cwd=None, env=None, rows=25, cols=80, limit=600):
    """Runs on a terminal of its own, through the launcher. With `done`, the
    job is over when done() says so (the program then is stopped); else when
    the program ends. The time is taken here until then; the peak memory is
    the launcher's report."""
    full, report = launched(argv)
    pid, fd = os.forkpty()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
            if cwd:
                os.chdir(cwd)
            os.execvpe(full[0], full, env or os.environ)
        finally:
            os._exit(127)
    t0 = time.perf_counter()
    ended = False
    try:
        t, ended = read_pty(fd, pid, done and (lambda tail: done()), t0, limit, argv[0])
    finally:
        stop_launched(pid, ended)
        os.close(fd)
    got = read_report(report)
    return Sample(t, got[1] if got else 0, cpu=got[3] if got else None)


class Pty:
    """A program on a terminal of its own, started through the launcher the way
    a shell starts it (posix_spawn: no copy of this interpreter runs first),
    for jobs driven by keys."""

    def __init__(self, argv, env=None, rows=25, cols=80):
        self.full, self.report = launched(argv)
        self.name = argv[0]
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        tty = os.ttyname(slave)
        self.t0 = time.perf_counter()
        self.pid = os.posix_spawnp(self.full[0], self.full, env or os.environ, setsid=True,
                                   file_actions=[(os.POSIX_SPAWN_OPEN, 0, tty, os.O_RDWR, 0),
                                                 (os.POSIX_SPAWN_DUP2, 0, 1),
                                                 (os.POSIX_SPAWN_DUP2, 0, 2),
                                                 (os.POSIX_SPAWN_CLOSE, self.master)])
        os.close(slave)
        self.ended = False
        self.tail = b""

    def wait_for(self, shown, limit=600):
        """Seconds from the start until `shown` came out on the terminal."""
        while True:
            r, _, _ = select.select([self.master], [], [], 0.002)
            if r:
                try:
                    self.tail = (self.tail + os.read(self.master, 1 << 16))[-8000:]
                except OSError:
                    pass
            if shown in self.tail:
                self.tail = b""
                return time.perf_counter() - self.t0
            wpid, _ = os.waitpid(self.pid, os.WNOHANG)
            if wpid:
                self.ended = True
                raise RuntimeError(f"{self.name} ended before {shown!r}: {self.tail!r}")
            if time.perf_counter() - self.t0 > limit:
                raise RuntimeError(f"{self.name}: no {shown!r} within {limit} s")

    def send(self, data):
        os.write(self.master, data)
        return time.perf_counter() - self.t0

    def close(self):
        """Stops the program; its peak memory (kB) by the launcher."""
        stop_launched(self.pid, self.ended)
        os.close(self.master)
        got = read_report(self.report)
        return got[1] if got else 0


def spawn_in_pty(argv, shown=None, env=None, rows=25, cols=80, limit=60):
    """Starts the program on a terminal of its own (Pty); with `shown`, the job
    is over when those bytes have come out (the program is then stopped),
    else when the program ends."""
    p = Pty(argv, env=env, rows=rows, cols=cols)
    try:
        if shown is not None:
            t = p.wait_for(shown, limit)
        else:
            while True:
                r, _, _ = select.select([p.master], [], [], 0.002)
                if r:
                    try:
                        os.read(p.master, 1 << 16)
                    except OSError:
                        pass
                wpid, _ = os.waitpid(p.pid, os.WNOHANG)
                if wpid:
                    p.ended = True
                    break
            t = time.perf_counter() - p.t0
    finally:
        rss = p.close()
    return Sample(t, rss)


def run_bench(bench, pattern, env=None, smoke=False):
    """One run of the benchmarks matching `pattern` (one process); a Sample per
    benchmark name, or {} when none matches."""
    argv = PIN + [bench, f"--benchmark_filter={pattern}", "--benchmark_format=json"]
    if smoke:
        argv.append("--benchmark_min_time=0.001")
    out = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         check=True).stdout
    res = {}
    for b in json.loads(out or b'{"benchmarks": []}').get("benchmarks", []):
        if b.get("error_occurred"):
            raise RuntimeError(f"{b['name']}: {b.get('error_message')}")
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
        rss = int(b.get("peak_rss_kb", 0))
        res[b["name"]] = Sample(b["real_time"] * scale, rss, b.get("bytes_per_second"))
    return res


# ---- fixtures ----------------------------------------------------------------

AREA_TAG = "BENCH.NEWS"
# Shares no character, place by place, with "Subject 0": the terminal gets
# the whole word when the found message replaces the first one.
RARE_SUBJECT = "ZEPHYR FOUND"
TEXT_LINES = ["A line of message text of moderate length."] * 12


def soup_packet(path, count):
    """A SOUP news file of `count` articles, as a SOUP packer leaves it."""
    with open(path, "wb") as f:
        for i in range(count):
            m = (f"From: Sender {i} <s{i}@example.org>\nNewsgroups: bench.news\n"
                 f"Subject: Subject {i}\nMessage-ID: <m{i}@example.org>\n\n"
                 + "".join(line + "\n" for line in TEXT_LINES)).encode()
            f.write(len(m).to_bytes(4, "big") + m)


def fido_packet(path, count, rare=False, to="All"):
    """The same messages as echomail in a type 2+ packet from 2:200/200 to
    2:200/100, for the tosser. With `rare`, the last message alone holds the
    word "zephyr" (in its text, and its subject is RARE_SUBJECT)."""
    hdr = struct.pack("<12H", 200, 100, 2026, 0, 1, 0, 0, 0, 0, 2, 200, 200)
    hdr += bytes([0xFE, 0]) + b"\0" * 8 + struct.pack("<4H", 2, 2, 0, 0x0100)
    hdr += bytes([0, 0]) + struct.pack("<5H", 0x0001, 2, 2, 0, 0) + b"\0" * 4
    assert len(hdr) == 58
    with open(path, "wb") as f:
        f.write(hdr)
        for i in range(count):
            last = rare and i == count - 1
            text = (f"AREA:{AREA_TAG}\r\x01MSGID: 2:200/200 {i:08x}\r"
                    + "".join(line + "\r" for line in TEXT_LINES)
                    + ("a zephyr at the end\r" if last else "")
                    + "--- \r * Origin: Bench (2:200/200)\rSEEN-BY: 200/100 200\r"
                    "\x01PATH: 200/200\r")
            subject = RARE_SUBJECT if last else f"Subject {i}"
            f.write(struct.pack("<7H", 2, 200, 100, 200, 100, 0, 0))
            f.write(b"01 Jan 26  00:00:00\0" + f"{to}\0Sender {i}\0{subject}\0".encode())
            f.write(text.encode() + b"\0")
        f.write(b"\0\0")


def message_text(i, last=False):
    """The text of message i of the generated bases (the tossed ones carry
    the same): control lines, the lines, origin, SEEN-BY and PATH."""
    return ("".join(line + "\r" for line in TEXT_LINES)
            + ("a zephyr at the end\r" if last else "")
            + "--- \r * Origin: Bench (2:200/200)\rSEEN-BY: 200/100 200\r")


def name_hash(name):
    """The index hash of a to name in a Squish base (lower case)."""
    h = 0
    for c in name.lower().encode("latin-1"):
        h = ((h << 4) + c) & 0xFFFFFFFF
        g = h & 0xF0000000
        if g:
            h |= g >> 24
    return h & 0x7FFFFFFF


def squish_base(stem, count, rare=False, to="All", texts=None):
    """A Squish base of `count` messages written directly (the tosser writes
    no Squish): frames one behind the other in number order, the index, and
    the texts as a line file for grep when `texts` names one."""
    frames, index = [], []
    at = 256
    tx = open(texts, "wb") if texts else None
    hash_ = name_hash(to)
    for i in range(count):
        last = rare and i == count - 1
        ctrl = f"\x01MSGID: 2:200/200 {i:08x}\x01PATH: 200/200\0".encode()
        body = message_text(i, last).encode() + b"\0"
        subject = RARE_SUBJECT if last else f"Subject {i}"
        hdr = (struct.pack("<I", 0) + f"Sender {i}".encode().ljust(36, b"\0")
               + to.encode().ljust(36, b"\0") + subject.encode().ljust(72, b"\0")
               + struct.pack("<8H", 2, 200, 200, 0, 2, 200, 100, 0)
               + struct.pack("<IIH", 0, 0, 0) + struct.pack("<11I", *([0] * 10), i + 1)
               + b"01 Jan 26  00:00:00\0")
        assert len(hdr) == 238
        msg_len = 238 + len(ctrl) + len(body)
        nxt = at + 28 + msg_len if i + 1 < count else 0
        prev = at - frames[-1][1] if frames else 0
        frames.append((struct.pack("<6I2H", 0xAFAE4453, nxt, prev, msg_len, msg_len, len(ctrl),
                                   0, 0) + hdr + ctrl + body, 28 + msg_len))
        index.append(struct.pack("<3I", at, i + 1, hash_))
        if tx:
            tx.write(f"Sender {i}\n{to}\n{subject}\n".encode() + ctrl.replace(b"\x01", b"\n")
                     + body.replace(b"\r", b"\n"))
        at += 28 + msg_len
    if tx:
        tx.close()
    first = 256 if count else 0
    last_frame = at - frames[-1][1] if frames else 0
    base = (struct.pack("<HHIIIII", 256, 0, count, count, 0, 0, count + 1)
            + stem.encode()[-79:].ljust(80, b"\0")
            + struct.pack("<IIIIIIHH", first, last_frame, 0, 0, at, 0, 0, 28) + b"\0" * 124)
    assert len(base) == 256
    with open(stem + ".sqd", "wb") as f:
        f.write(base)
        for fr, _ in frames:
            f.write(fr)
    with open(stem + ".sqi", "wb") as f:
        f.write(b"".join(index))


def msg_dir(d, count, rare=False, to="All", texts=None):
    """A *.MSG area of `count` messages (1.msg on), and the texts as a line
    file for grep when `texts` names one."""
    os.makedirs(d, exist_ok=True)
    tx = open(texts, "wb") if texts else None
    for i in range(count):
        last = rare and i == count - 1
        subject = RARE_SUBJECT if last else f"Subject {i}"
        hdr = (f"Sender {i}".encode().ljust(36, b"\0") + to.encode().ljust(36, b"\0")
               + subject.encode().ljust(72, b"\0") + b"01 Jan 26  00:00:00\0"
               + struct.pack("<13H", 0, 100, 200, 0, 200, 200, 2, 2, 0, 0, 0, 0, 0))
        assert len(hdr) == 190
        text = (f"\x01MSGID: 2:200/200 {i:08x}\r" + message_text(i, last)
                + "\x01PATH: 200/200\r").encode()
        with open(os.path.join(d, f"{i + 1}.msg"), "wb") as f:
            f.write(hdr + text + b"\0")
        if tx:
            tx.write(f"Sender {i}\n{to}\n{subject}\n".encode() + text.replace(b"\r", b"\n"))
    if tx:
        tx.close()


def jam_tossed(d, count, rare=False, to_user=False):
    """A JAM base of `count` messages tossed by crashmail into d/news/news
    (every one to the user with `to_user`); returns its stem."""
    for sub in ("in", "out", "tmp", "net", "news", "bad"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    fido_packet(os.path.join(d, "in", "00000001.pkt"), count, rare=rare,
                to="Bench User" if to_user else "All")
    base = os.path.join(d, "news", "news")
    with open(os.path.join(d, "crashmail.prefs"), "w") as f:
        f.write(f"SYSOP \"Bench User\"\nLOGFILE \"{d}/log\"\nLOGLEVEL 1\n"
                f"DUPEFILE \"{d}/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n"
                f"INBOUND \"{d}/in\"\nOUTBOUND \"{d}/out\"\nTEMPDIR \"{d}/tmp\"\n"
                f"CREATEPKTDIR \"{d}/tmp\"\nPACKETDIR \"{d}/out\"\nSTATSFILE \"{d}/stats\"\n"
                f"AKA 2:200/100.0\nDOMAIN \"FidoNet\"\nNODE 2:200/200.0 \"\" \"\"\n"
                f"NETMAIL \"NETMAIL\" 2:200/100.0 MSG \"{d}/net\"\n"
                f"AREA \"BAD\" 2:200/100.0 MSG \"{d}/bad\"\n"
                f"AREA \"{AREA_TAG}\" 2:200/100.0 JAM \"{base}\"\n")
    subprocess.run(["crashmail", "SETTINGS", f"{d}/crashmail.prefs", "TOSS", "NOSECURITY"],
                   cwd=d, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(base + ".jdt"):
        raise RuntimeError("crashmail wrote no JAM base")
    # The base is measured as the tosser leaves it, index CRCs and all.
    return base


def one_area_setup(d, fmt, where):
    """A configuration in `d` with a netmail area and the area searched, of
    format `fmt` at `where`; the environment the program runs in."""
    with open(os.path.join(d, "vrn2.cfg"), "w") as f:
        f.write(f"USERNAME Bench User\nADDRESS 2:200/100\n"
                f"AREADEF NETMAIL \"Netmail\" 0 NET FTS1 \"{d}/net\" 2:200/100\n"
                f"AREADEF {AREA_TAG} \"News\" 0 ECHO {fmt} \"{where}\" 2:200/100\n")
    env = dict(os.environ, HOME=os.path.join(d, "home"), TERM="xterm")
    env.pop("VRNCMD", None)
    return env


def search_in_program(vrn2, where, env):
    """Alt-F for the rare word, from Enter until its message is on the terminal."""
    p = Pty([vrn2, f"-C{where}/vrn2.cfg", f"-E{AREA_TAG}", "-M"], env=env)
    try:
        p.wait_for(b"Subject 0")
        p.send(b"\x1bf")  # Alt-F
        p.wait_for(b"Enter")
        p.send(b"zephyr")
        p.wait_for(b"ephyr")  # the first letter comes alone: it replaces the field
        t0 = p.send(b"\r")
        t1 = p.wait_for(RARE_SUBJECT.encode())
    finally:
        p.close()
    return Sample(t1 - t0)


class OneArea:
    """One area of `count` messages in a format (JAM tossed by crashmail,
    Squish and *.MSG written here), the program's configuration for it, and
    the jobs on it: the area search (Alt-F) to the rare word in the last
    message, entering the area, and the personal-mail scan of all areas
    (Alt-P, Scan All; with `to_user` every message is the user's)."""

    def __init__(self, work, vrn2, fmt, count, name, rare=True, to_user=False):
        self.vrn2, self.fmt, self.count = vrn2, fmt, count
        d = self.dir = os.path.join(work, name)
        os.makedirs(os.path.join(d, "home"))
        os.makedirs(os.path.join(d, "net"))
        self.texts = os.path.join(d, "texts.txt")
        to = "Bench User" if to_user else "All"
        if fmt == "JAM":
            self.base = jam_tossed(d, count, rare, to_user)
            with open(self.base + ".jdt", "rb") as src, open(self.texts, "wb") as dst:
                dst.write(src.read().replace(b"\r", b"\n"))
            self.files = [self.base + ".jhr", self.base + ".jdx"]
            where = self.base
        elif fmt == "Squish":
            os.makedirs(os.path.join(d, "sq"))
            self.base = os.path.join(d, "sq", "news")
            squish_base(self.base, count, rare, to, self.texts)
            self.files = [self.base + ".sqi", self.base + ".sqd"]
            where = self.base
        else:
            self.base = os.path.join(d, "msgs")
            msg_dir(self.base, count, rare, to, self.texts)
            self.files = []
            where = self.base
        self.env = one_area_setup(d, fmt, where)
        self.enter()  # the first start compiles the configuration

    def search(self):
        return search_in_program(self.vrn2, self.dir, self.env)

    def search_peer(self):
        return run_piped(["grep", "-F", "-i", "-c", "zephyr", self.texts])

    def enter(self):
        """From the start until the area's first message is on the terminal."""
        return spawn_in_pty([self.vrn2, f"-C{self.dir}/vrn2.cfg", f"-E{AREA_TAG}", "-M"],
                            shown=b"Subject 0", env=self.env, limit=600)

    def cat(self):
        return run_piped(["cat"] + self.files, discard=True)

    def pscan(self):
        """Alt-P, Scan All: from the answer until the report is there."""
        p = Pty([self.vrn2, f"-C{self.dir}/vrn2.cfg", "-M"], env=self.env)
        try:
            p.wait_for(b" unread, ")
            p.send(b"\x1bp")
            p.wait_for(b" Scan PM ")
            t0 = p.send(b"a")
            t1 = p.wait_for(b" personal mails in ")
        finally:
            p.close()
        return Sample(t1 - t0)

    def pscan_floor(self):
        """A C loop reading the same headers: each message file's header, or
        the JAM index and header file, or the Squish index."""
        floor = build_floor(self.dir)
        if self.fmt == "FTS1":
            return run_piped([floor, "-headers", self.base, str(self.count)], discard=True)
        if self.fmt == "JAM":
            return run_piped([floor, "-jam-all", self.base], discard=True)
        return run_piped([floor, "-squish", self.base], discard=True)


# What the counts and scans read, read as plainly as they can be, each a
# whole process. Modes: the JAM count of bases (base header, index, the
# user's last-read file and, where that file is missing under its exact
# name, the directory's names, since names are found in any case; left out
# with -exact); -squish: base record, index and last-read file; -msg: the
# directory's names and the last-read file; -headers DIR N: the header of
# each message file 1..N; -jam-all: index and header file whole.
FLOOR_C = r"""
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>
static long slurp(const char* path, long most) {
    static char buf[65536];
    long sum = 0, got;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return -1;
    while (sum < most && (got = read(fd, buf, sizeof buf)) > 0) sum += got;
    close(fd);
    return sum;
}
static long names(const char* dir) {
    long sum = 0;
    DIR* d = opendir(dir);
    if (!d) return 0;
    for (struct dirent* e; (e = readdir(d));) sum += e->d_name[0] != '.';
    closedir(d);
    return sum;
}
int main(int argc, char** argv) {
    char path[4096];
    long sum = 0;
    int a = 1;
    const char* mode = argc > 1 && argv[1][0] == '-' ? argv[a++] : "";
    int exact = strcmp(mode, "-exact") == 0;
    if (strcmp(mode, "-headers") == 0 && argc > 3) {
        long n = atol(argv[3]);
        for (long i = 1; i <= n; ++i) {
            snprintf(path, sizeof path, "%s/%ld.msg", argv[2], i);
            sum += slurp(path, 190);
        }
        return sum < 0;
    }
    for (int i = a; i < argc; ++i) {
        if (strcmp(mode, "-jam-all") == 0) {
            snprintf(path, sizeof path, "%s.jdx", argv[i]);
            sum += slurp(path, 1L << 40);
            snprintf(path, sizeof path, "%s.jhr", argv[i]);
            sum += slurp(path, 1L << 40);
            continue;
        }
        if (strcmp(mode, "-squish") == 0) {
            snprintf(path, sizeof path, "%s.sqd", argv[i]);
            sum += slurp(path, 256);
            snprintf(path, sizeof path, "%s.sqi", argv[i]);
            sum += slurp(path, 1L << 40);
            snprintf(path, sizeof path, "%s.sql", argv[i]);
            slurp(path, 1L << 40);
            continue;
        }
        if (strcmp(mode, "-msg") == 0) {
            sum += names(argv[i]);
            snprintf(path, sizeof path, "%s/lastread", argv[i]);
            slurp(path, 1L << 40);
            continue;
        }
        snprintf(path, sizeof path, "%s.jhr", argv[i]);
        sum += slurp(path, 1024);
        snprintf(path, sizeof path, "%s.jdx", argv[i]);
        sum += slurp(path, 1L << 40);
        snprintf(path, sizeof path, "%s.jlr", argv[i]);
        if (slurp(path, 1L << 40) >= 0 || exact) continue;
        char* slash = strrchr(path, '/');
        *slash = 0;
        DIR* d = opendir(path);
        if (!d) continue;
        for (struct dirent* e; (e = readdir(d));) sum += strcasecmp(e->d_name, slash + 1) == 0;
        closedir(d);
    }
    return sum < 0;
}
"""


def build_floor(where):
    """The floor program, built once into `where`."""
    binary = os.path.join(where, "countfloor")
    if not os.path.exists(binary):
        with open(binary + ".c", "w") as f:
            f.write(FLOOR_C)
        subprocess.run(["cc", "-O2", "-o", binary, binary + ".c"], check=True)
    return binary


class Lazy:
    """A fixture made when a row first uses it: its methods are handed out
    as callables that make it then, so rows left out cost nothing."""

    def __init__(self, make):
        self._make, self._obj = make, None

    def get(self):
        if self._obj is None:
            self._obj = self._make()
        return self._obj

    def __getattr__(self, name):
        return lambda *a: getattr(self.get(), name)(*a)


class Writes:
    """Importing `count` messages: ours by `vrn2 -IMPORTSOUP` into an area of
    the given format, the tosser's from a packet of the same messages."""

    def __init__(self, work, vrn2, count, ours_format, peer_format):
        self.work, self.vrn2, self.count = work, vrn2, count
        self.ours_format, self.peer_format = ours_format, peer_format
        self.packet = os.path.join(work, f"soup{count}.msg")
        self.pkt = os.path.join(work, f"toss{count}.pkt")
        if not os.path.exists(self.packet):
            soup_packet(self.packet, count)
            fido_packet(self.pkt, count)

    def fresh(self, name):
        d = os.path.join(self.work, name)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        return d

    def ours(self):
        d = self.fresh("ours")
        for sub in ("home", "sin", "areas/news", "areas/bad", "areas/net"):
            os.makedirs(os.path.join(d, sub))
        base = os.path.join(d, "areas/news" + ("" if self.ours_format == "FTS1" else "/news"))
        with open(os.path.join(d, "vrn2.cfg"), "w") as f:
            f.write(f"USERNAME Bench User\nADDRESS 2:200/100\n"
                    f"AREADEF NETMAIL \"Netmail\" 0 NET FTS1 \"{d}/areas/net\" 2:200/100\n"
                    f"AREADEF {AREA_TAG} \"News\" 0 NEWS {self.ours_format} \"{base}\" 2:200/100\n"
                    f"AREADEF SOUPBAD \"Other\" 0 LOCAL FTS1 \"{d}/areas/bad\" 2:200/100\n"
                    f"SOUPINDIR {d}/sin\nSOUPUNKNOWNAREA SOUPBAD\n")
        with open(os.path.join(d, "sin/AREAS"), "w") as f:
            f.write("0000001\tbench.news\tBn\n")
        shutil.copy(self.packet, os.path.join(d, "sin/0000001.MSG"))
        areas = os.path.join(d, "sin/AREAS")
        env = dict(os.environ, HOME=os.path.join(d, "home"), TERM="xterm", TZ="UTC")
        env.pop("VRNCMD", None)
        s = run_in_pty([self.vrn2, f"-C{d}/vrn2.cfg", "-NOSCAN", "-IMPORTSOUP"],
                       done=lambda: not os.path.exists(areas), cwd=d, env=env)
        self.check(d, "areas/news", self.ours_format)
        return s

    def peer(self):
        d = self.fresh("peer")
        for sub in ("in", "out", "tmp", "net", "news", "bad"):
            os.makedirs(os.path.join(d, sub))
        kind = "MSG" if self.peer_format == "FTS1" else "JAM"
        news = os.path.join(d, "news" + ("" if kind == "MSG" else "/news"))
        with open(os.path.join(d, "crashmail.prefs"), "w") as f:
            f.write(f"SYSOP \"Bench User\"\nLOGFILE \"{d}/log\"\nLOGLEVEL 1\n"
                    f"DUPEFILE \"{d}/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n"
                    f"INBOUND \"{d}/in\"\nOUTBOUND \"{d}/out\"\nTEMPDIR \"{d}/tmp\"\n"
                    f"CREATEPKTDIR \"{d}/tmp\"\nPACKETDIR \"{d}/out\"\nSTATSFILE \"{d}/stats\"\n"
                    f"AKA 2:200/100.0\nDOMAIN \"FidoNet\"\nNODE 2:200/200.0 \"\" \"\"\n"
                    f"NETMAIL \"NETMAIL\" 2:200/100.0 MSG \"{d}/net\"\n"
                    f"AREA \"BAD\" 2:200/100.0 MSG \"{d}/bad\"\n"
                    f"AREA \"{AREA_TAG}\" 2:200/100.0 {kind} \"{news}\"\n")
        shutil.copy(self.pkt, os.path.join(d, "in/00000001.pkt"))
        s = run_piped(["crashmail", "SETTINGS", f"{d}/crashmail.prefs", "TOSS", "NOSECURITY"],
                      cwd=d)
        self.check(d, "news", self.peer_format)
        return s

    def check(self, d, sub, fmt):
        where = os.path.join(d, sub)
        if fmt == "FTS1":
            n = sum(1 for x in os.listdir(where) if re.fullmatch(r"\d+\.msg", x, re.I))
            # The program keeps 1.msg for the high-water mark.
            if n < self.count:
                raise RuntimeError(f"{n} of {self.count} messages in {where}")
        elif not os.listdir(where):
            raise RuntimeError(f"nothing written in {where}")


class RealStart:
    """The program itself started on a terminal, from the compiled
    configuration of the areas bench/startup_bench.cpp makes (2,000 from an
    AREAS.BBS: *.MSG, Squish and JAM by thirds), timed until its first area
    screen is on the terminal; the peer until it ends. A side's sample is the
    median of a few starts."""

    STARTS = 5
    # The status line under the area list is the last of the first screen (the
    # personal count is "?" until personal mail was looked for).
    SHOWN = b" unread, "

    def __init__(self, work, vrn2, peer_argv, areas=2000):
        self.vrn2, self.peer_argv = vrn2, peer_argv
        d = self.dir = os.path.join(work, "start")
        os.makedirs(os.path.join(d, "home"))
        os.makedirs(os.path.join(d, "msgs", "net"))
        with open(os.path.join(d, "areas.bbs"), "w", newline="") as f:
            f.write("Bench Origin ! Bench Sysop\r\n")
            for i in range(areas):
                base = os.path.join(d, "msgs", f"e{i}")
                if i % 3 == 0:
                    os.makedirs(base)
                    f.write(base)
                else:
                    f.write(("$" if i % 3 == 1 else "!") + base)
                f.write(f" BENCH.ECHO.{i} 2:280/1 2:280/2 ; Echo area number {i}\r\n")
        with open(os.path.join(d, "vrn2.cfg"), "w") as f:
            f.write(f"USERNAME Bench User\nADDRESS 2:280/1\n"
                    f"AREADEF NETMAIL \"Netmail\" 0 NET Opus \"{d}/msgs/net\" 2:280/1\n"
                    f"AREAFILE AreasBBS {d}/areas.bbs\n")
        self.env = dict(os.environ, HOME=os.path.join(d, "home"), TERM="xterm")
        self.env.pop("VRNCMD", None)
        self.start()  # the first start compiles the configuration
        if not os.path.exists(os.path.join(d, "vrn2.veo")):
            raise RuntimeError("the first start wrote no compiled configuration")

    def start(self):
        return spawn_in_pty([self.vrn2, f"-C{self.dir}/vrn2.cfg", "-M"], shown=self.SHOWN,
                            env=self.env)

    def ours(self):
        return self.median(self.start)

    def peer(self):
        return self.median(lambda: spawn_in_pty(self.peer_argv, env=self.env))

    def median(self, once):
        times = sorted(once().seconds for _ in range(self.STARTS))
        return Sample(times[len(times) // 2])


class AreaSearch:
    """The area search a user runs (Alt-F) through the program on a terminal:
    a JAM area of `count` messages tossed by crashmail, the rare word in the
    last one only; timed from the Enter that starts the search until the found
    message is on the terminal. The peer: grep -F -i -c over the area's text
    file, the same bytes (a whole process each)."""

    def __init__(self, work, vrn2, count):
        self.vrn2, self.count = vrn2, count
        d = self.dir = os.path.join(work, "search")
        os.makedirs(os.path.join(d, "home"))
        self.base = jam_tossed(d, count, rare=True)
        jdt = self.base + ".jdt"
        # The same bytes with the lines ended as grep reads them: the text
        # file's CR ends would make it one line of 60 MB.
        self.jdt = os.path.join(d, "texts.txt")
        with open(jdt, "rb") as src, open(self.jdt, "wb") as dst:
            dst.write(src.read().replace(b"\r", b"\n"))
        self.env = one_area_setup(d, "JAM", self.base)
        self.search()  # the first start compiles the configuration

    def search(self):
        return search_in_program(self.vrn2, self.dir, self.env)

    def ours(self):
        return self.search()

    def peer(self):
        return run_piped(["grep", "-F", "-i", "-c", "zephyr", self.jdt])


class ScanStart:
    """The start-up with `AREASCAN *` (what -INSTALL writes): `areas` areas of
    `messages` each in one format (JAM, Squish or *.MSG) from an AREAS.BBS,
    the program on a terminal until its first area screen. Beside it the
    same start without the scan, and the scan's part beside a plain program
    reading what the counts need."""

    SHOWN = b" personal"

    def __init__(self, work, vrn2, areas, messages, one_dir=False, fmt="JAM", tag=""):
        self.vrn2, self.fmt = vrn2, fmt
        d = self.dir = os.path.join(work, "scanstart" + tag + ("1" if one_dir else ""))
        os.makedirs(os.path.join(d, "home"))
        os.makedirs(os.path.join(d, "msgs", "net"))
        os.makedirs(os.path.join(d, "msgs", "all"))
        self.bases = []
        with open(os.path.join(d, "areas.bbs"), "w", newline="") as f:
            f.write("Bench Origin ! Bench Sysop\r\n")
            for i in range(areas):
                # A directory of its own for each base, or all side by side.
                if one_dir and fmt != "FTS1":
                    b = os.path.join(d, "msgs", "all", f"e{i}")
                else:
                    base = os.path.join(d, "msgs", f"e{i}")
                    os.makedirs(base)
                    b = base if fmt == "FTS1" else os.path.join(base, "base")
                if fmt == "JAM":
                    with open(b + ".jhr", "wb") as h:
                        h.write(b"JAM\0" + struct.pack("<4I", 0, 0, messages, 0) + b"\0" * 1004)
                        h.write(b"\0" * (76 * messages))
                    with open(b + ".jdx", "wb") as x:
                        x.write(b"".join(struct.pack("<II", 0, 1024 + k * 76)
                                         for k in range(messages)))
                    open(b + ".jdt", "wb").close()
                    mark = "!"
                elif fmt == "Squish":
                    squish_base(b, messages)
                    mark = "$"
                else:
                    msg_dir(b, messages)
                    mark = ""
                self.bases.append(b)
                f.write(f"{mark}{b} BENCH.ECHO.{i} 2:280/1 2:280/2 ; Echo area number {i}\r\n")
        for name, scan in (("scan", "AREASCAN *\n"), ("noscan", "")):
            with open(os.path.join(d, f"{name}.cfg"), "w") as f:
                f.write(f"USERNAME Bench User\nADDRESS 2:280/1\n"
                        f"AREADEF NETMAIL \"Netmail\" 0 NET Opus \"{d}/msgs/net\" 2:280/1\n"
                        f"AREAFILE AreasBBS {d}/areas.bbs\n{scan}")
        self.env = dict(os.environ, HOME=os.path.join(d, "home"), TERM="xterm")
        self.env.pop("VRNCMD", None)
        self.start("scan")  # the first starts compile the configurations
        self.start("noscan")

    def start(self, name):
        return spawn_in_pty([self.vrn2, f"-C{self.dir}/{name}.cfg", "-M"], shown=self.SHOWN,
                            env=self.env)

    def ours(self):
        return self.start("scan")

    def without_scan(self):
        return self.start("noscan")

    def scan_part(self):
        """The scan's own part of the start: with the scan less without it."""
        with_scan = self.start("scan")
        without = self.start("noscan")
        return Sample(max(0.0, with_scan.seconds - without.seconds))

    def floor(self, exact=False):
        """What the counts of this format read, read by the floor program."""
        mode = {"JAM": ["-exact"] if exact else [], "Squish": ["-squish"], "FTS1": ["-msg"]}
        return run_piped([build_floor(self.dir)] + mode[self.fmt] + self.bases, discard=True)

    def floor_exact(self):
        return self.floor(exact=True)


class ShowBig:
    """A message of `size` bytes (the same text as vim's file, its lines
    ended by CR) in a *.MSG area, shown by the program on a terminal: timed
    until its first line is there; the peak memory by the launcher."""

    FIRST = b"Bench: the first screen of a large message."

    def __init__(self, work, vrn2, text_path, name):
        self.vrn2 = vrn2
        d = self.dir = os.path.join(work, name)
        for sub in ("home", "net", "show"):
            os.makedirs(os.path.join(d, sub))
        with open(text_path, "rb") as f:
            text = f.read()
        body = self.FIRST + b"\r" + text.replace(b"\n", b"\r")
        hdr = (b"Large Sender".ljust(36, b"\0") + b"All".ljust(36, b"\0")
               + b"A large message".ljust(72, b"\0") + b"07 Mar 05  14:05:09\0"
               + b"\0" * 26)
        assert len(hdr) == 190
        with open(os.path.join(d, "show", "1.msg"), "wb") as f:
            f.write(hdr + body + b"\0")
        with open(os.path.join(d, "vrn2.cfg"), "w") as f:
            f.write(f"USERNAME Bench User\nADDRESS 2:280/1\nEDITMAXMSGSIZE {len(body) + 1024}\n"
                    f"AREADEF NETMAIL \"Netmail\" 0 NET Opus \"{d}/net\" 2:280/1\n"
                    f"AREADEF BENCH.SHOW \"Large texts\" 0 ECHO FTS1 \"{d}/show\" 2:280/1\n")
        self.env = dict(os.environ, HOME=os.path.join(d, "home"), TERM="xterm")
        self.env.pop("VRNCMD", None)
        self.show()  # the first start compiles the configuration

    def show(self):
        return spawn_in_pty([self.vrn2, f"-C{self.dir}/vrn2.cfg", "-EBENCH.SHOW", "-M"],
                            shown=self.FIRST, env=self.env)


NCURSES_C = r"""
#include <curses.h>
int main(void) {
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    for (int r = 0; r < LINES; ++r) mvprintw(r, 0, "Area %d", r);
    refresh();
    endwin();
    return 0;
}
"""


def text_file(path, size):
    """Message text: words in lines of about 70 bytes, some with high-bit
    characters of the DOS code page."""
    words = ["the", "message", "area", "echo", "net", "mail", "node", "\x84ber",
             "gr\x81\xe1e", "point", "sysop", "reply", "\x9a", "origin", "tosser"]
    parts, n, x = [], 0, 2463534242
    while n < size:
        line = []
        while sum(len(w) + 1 for w in line) < 64:
            x ^= (x << 13) & 0xFFFFFFFF
            x ^= x >> 17
            x ^= (x << 5) & 0xFFFFFFFF
            line.append(words[x % len(words)])
        s = " ".join(line) + "\n"
        parts.append(s)
        n += len(s)
    with open(path, "wb") as f:
        f.write("".join(parts).encode("latin-1")[:size])


# ---- the rows ----------------------------------------------------------------


def mb(n):
    return n * 1024 * 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--rows", default="", help="regular expression for the row keys")
    ap.add_argument("--large", action="store_true", help="also the 100,000-message rows")
    ap.add_argument("--messages", type=int, default=10000, help="messages of the write rows")
    ap.add_argument("--search-messages", type=int, default=100000,
                    help="messages of the area-search row")
    ap.add_argument("--scan-areas", type=int, default=10000,
                    help="areas of the start-up scan rows by format, in thirds")
    ap.add_argument("--cpu", type=int, default=None,
                    help="pin both sides of every row to this core (taskset)")
    args = ap.parse_args()
    global PIN
    if args.cpu is not None:
        PIN = ["taskset", "-c", str(args.cpu)]
    smoke = args.smoke
    rounds = 1 if smoke else args.rounds
    vrn2 = os.path.abspath(os.path.join(args.build, "vrn2"))
    bench = os.path.abspath(os.path.join(args.build, "bench", "vrn_bench"))
    work = tempfile.mkdtemp(prefix="vrn_peers_")
    try:
        return run_rows(args, smoke, rounds, vrn2, bench, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_rows(args, smoke, rounds, vrn2, bench, work):
    n10k = 40 if smoke else args.messages
    search_data = os.path.join(work, "search.txt")
    benv = dict(os.environ, VRN_SEARCH_DATA=search_data)
    if smoke:
        benv["VRN_BENCH_SMOKE"] = "1"

    class BenchSide:
        """Our side of a row when a benchmark measures it: every such side of
        a round is measured by one run of the benchmark program."""

        def __init__(self, pattern, group=None):
            self.pattern = pattern
            # Benchmarks of one group share a process; the others get one
            # each, since what one leaves in memory slows another's fork.
            self.group = group or pattern

        def pick(self, batch):
            for name, sample in batch.items():
                if re.search(self.pattern, name):
                    return sample
            return None

    bench_side = BenchSide
    global LAUNCHER
    LAUNCHER = os.path.join(work, "peakrun")
    subprocess.run(["cc", "-O2", "-o", LAUNCHER,
                    os.path.join(os.path.dirname(os.path.abspath(__file__)), "peakrun.c")],
                   check=True)
    # Fixtures shared by several rows.
    big, small = os.path.join(work, "big.txt"), os.path.join(work, "small.txt")
    text_file(big, mb(1) // 16 if smoke else mb(10))
    text_file(small, mb(1) // 64 if smoke else mb(1))
    cc = os.path.join(work, "mincurses")
    with open(cc + ".c", "w") as f:
        f.write(NCURSES_C)
    subprocess.run(["cc", "-O2", "-o", cc, cc + ".c", "-lncursesw"], check=True)
    real_start = Lazy(lambda: RealStart(work, vrn2, [cc], areas=30 if smoke else 2000))
    scan_start = Lazy(lambda: ScanStart(work, vrn2, 20 if smoke else 2000, 10 if smoke else 100))
    scan_one_dir = Lazy(lambda: ScanStart(work, vrn2, 20 if smoke else 2000,
                                          10 if smoke else 100, True))
    n_search = 200 if smoke else args.search_messages
    area_search = Lazy(lambda: AreaSearch(work, vrn2, n_search))
    show_big = Lazy(lambda: ShowBig(work, vrn2, big, "show10"))
    show_small = Lazy(lambda: ShowBig(work, vrn2, small, "show1"))
    # One area per format for the search, the entering and the personal scan.
    searched = {f: Lazy(lambda f=f: OneArea(work, vrn2, f, n_search, f"one{f}"))
                for f in ("Squish", "FTS1")}
    n_pscan = 200 if smoke else args.search_messages
    pscanned = {f: Lazy(lambda f=f: OneArea(work, vrn2, f, n_pscan, f"pm{f}", rare=False,
                                            to_user=True))
                for f in ("JAM", "Squish", "FTS1")}
    n_areas = 30 if smoke else args.scan_areas // 3
    scan_formats = {f: Lazy(lambda f=f: ScanStart(work, vrn2, n_areas, 5 if smoke else 20,
                                                  fmt=f, tag=f"_{f}"))
                    for f in ("JAM", "Squish", "FTS1")}
    vim = ["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "-c", "redraw", "-c", "qa!"]
    tenv = dict(os.environ, TERM="xterm")

    fts = Lazy(lambda: Writes(work, vrn2, n10k, "FTS1", "FTS1"))
    jam = Lazy(lambda: Writes(work, vrn2, n10k, "JAM", "JAM"))
    sq = Lazy(lambda: Writes(work, vrn2, n10k, "Squish", "JAM"))
    # (key, work, our side, peer, peer name, unit): unit "s" compares times,
    # "MB/s" rates, "MB" peak memory.
    rows = [
        ("msg_write", f"write {n10k:,} messages into a *.MSG area (-IMPORTSOUP)", fts.ours,
         fts.peer, "crashmail into *.MSG", "s"),
        ("jam_write", f"write {n10k:,} into JAM", jam.ours, jam.peer, "crashmail into JAM", "s"),
        ("squish_write", f"write {n10k:,} into Squish", sq.ours, jam.peer,
         "crashmail into JAM", "s"),
    ]
    if args.large and not smoke:
        big_fts = Lazy(lambda: Writes(work, vrn2, 100000, "FTS1", "FTS1"))
        big_jam = Lazy(lambda: Writes(work, vrn2, 100000, "JAM", "JAM"))
        rows += [
            ("msg_write_100k", "write 100,000 messages into a *.MSG area", big_fts.ours,
             big_fts.peer, "crashmail into *.MSG", "s"),
            ("msg_memory_100k", "same, peak memory", big_fts.ours, big_fts.peer,
             "crashmail into *.MSG", "MB"),
            ("soup_memory", "SOUP import of 100,000 messages, peak memory", big_jam.ours,
             big_jam.peer, "crashmail into JAM", "MB"),
            ("msg_write_100k_cpu", "write 100,000 messages into a *.MSG area, processor time",
             big_fts.ours, big_fts.peer, "crashmail into *.MSG", "cpu"),
        ]
        big_sq = Lazy(lambda: OneArea(work, vrn2, "Squish", 1000000, "oneSquish1m"))
        big_jam_area = Lazy(lambda: OneArea(work, vrn2, "JAM", 1000000, "oneJAM1m"))
        rows += [
            ("area_search_squish_1m", "area search (Alt-F), 1,000,000 Squish messages, to the "
             "hit in the last", big_sq.search, big_sq.search_peer,
             "grep -F -i -c over the same texts", "s"),
            ("enter_squish_1m", "entering a Squish area of 1,000,000 messages (start to its "
             "first message)", big_sq.enter, big_sq.cat, "cat .sqi .sqd", "s"),
            ("enter_squish_1m_memory", "same, peak memory", big_sq.enter, big_jam_area.enter,
             "entering the JAM area of the same messages", "MB"),
            ("enter_jam_1m", "entering a JAM area of 1,000,000 messages", big_jam_area.enter,
             big_jam_area.cat, "cat .jhr .jdx", "s"),
        ]
    for f, word in (("Squish", "Squish"), ("FTS1", "*.MSG")):
        a = searched[f]
        key = "squish" if f == "Squish" else "msg"
        rows += [
            (f"area_search_{key}", f"area search (Alt-F), {n_search:,} {word} messages, to the "
             "hit in the last", a.search, a.search_peer, "grep -F -i -c over the same texts",
             "s"),
        ]
    rows += [
        ("enter_squish", f"entering a Squish area of {n_search:,} messages (start to its first "
         "message)", searched["Squish"].enter, searched["Squish"].cat, "cat .sqi .sqd", "s"),
        ("enter_squish_memory", "same, peak memory", searched["Squish"].enter,
         searched["Squish"].cat, "cat .sqi .sqd", "MB"),
    ]
    for f, word in (("JAM", "JAM"), ("Squish", "Squish"), ("FTS1", "*.MSG")):
        a, key = pscanned[f], f.lower()
        rows += [
            (f"pscan_{key}", f"personal-mail scan, Scan All (Alt-P), {n_pscan:,} {word} "
             "messages, all to the user", a.pscan, a.pscan_floor,
             "a C loop reading the same headers (whole process)", "s"),
        ]
    for f, word in (("JAM", "JAM"), ("Squish", "Squish"), ("FTS1", "*.MSG")):
        st, key = scan_formats[f], f.lower()
        rows += [
            (f"startup_scan_{key}", f"the scan's part of the start with AREASCAN *, {n_areas:,} "
             f"{word} areas of 20", st.scan_part, st.floor_exact,
             "a C loop reading what the counts read, by exact names (whole process)", "s"),
        ]
    rows += [
        ("show_10mb", "show a 10 MB message in the reader (a whole process each)", show_big.show,
         lambda: run_in_pty(vim + [big], env=tenv), "vim", "s"),
        ("show_10mb_memory", "same, peak memory", show_big.show,
         lambda: run_in_pty(vim + [big], env=tenv), "vim", "MB"),
        ("show_1mb", "same, 1 MB", show_small.show,
         lambda: run_in_pty(vim + [small], env=tenv), "vim", "s"),
        ("startup_real", "start-up to the first area screen, 2,000 areas, compiled configuration",
         real_start.ours, real_start.peer, "a minimal ncurses program on a terminal", "s"),
        ("startup_scan", "same with AREASCAN *, 2,000 JAM areas of 100 messages",
         scan_start.ours, scan_start.without_scan, "the same start without the scan", "s"),
        ("startup_scan_floor", "the scan's part of it (the start with the scan less the start "
         "without)", scan_start.scan_part, scan_start.floor,
         "a C loop reading what the counts read (base header, index, last-read file, and the "
         "directory's names where that file is missing by its exact name), a whole process", "s"),
        ("startup_scan_floor_exact", "same", scan_start.scan_part, scan_start.floor_exact,
         "the same loop by exact names only (no look for a last-read file in another case)", "s"),
        ("startup_scan_one_dir", "same, the 2,000 bases side by side in one directory",
         scan_one_dir.scan_part, scan_one_dir.floor_exact,
         "the loop by exact names only (by name it would read the shared directory once a base)",
         "s"),
        ("area_search", f"area search (Alt-F) through the program, {n_search:,} JAM "
         "messages, to the hit in the last", area_search.ours, area_search.peer,
         "grep -F -i -c over the area's texts (its text file, lines ended by LF)", "s"),
        ("wildcard", "the matcher alone, in-process, beside whole runs of the peer: wildcard (*zeph?r*)", bench_side("^BM_SearchWildcard", "search"),
         lambda: search_peer(["grep", "-c", "zeph.r"], search_data), "grep", "MB/s"),
        ("wildcard_rg", "same", bench_side("^BM_SearchWildcard", "search"),
         lambda: search_peer(["rg", "-j1", "-c", "zeph.r"], search_data), "ripgrep -j1", "MB/s"),
        ("regex", "regular expression search", bench_side("^BM_SearchRegex", "search"),
         lambda: search_peer(["grep", "-E", "-c", "fidonet [0-9]+:[0-9]+/[0-9]+"], search_data),
         "grep -E", "MB/s"),
        ("regex_rg", "same", bench_side("^BM_SearchRegex", "search"),
         lambda: search_peer(["rg", "-j1", "-c", "fidonet [0-9]+:[0-9]+/[0-9]+"], search_data),
         "ripgrep -j1", "MB/s"),
        ("plain", "plain search", bench_side("^BM_SearchPlainWord", "search"),
         lambda: search_peer(["grep", "-F", "-c", "zephyr"], search_data), "grep -F", "MB/s"),
        ("plain_rg", "same", bench_side("^BM_SearchPlainWord", "search"),
         lambda: search_peer(["rg", "-F", "-j1", "-c", "zephyr"], search_data),
         "ripgrep -F -j1", "MB/s"),
        ("nocase", "plain search without case", bench_side("^BM_SearchWordWithoutCase", "search"),
         lambda: search_peer(["grep", "-F", "-i", "-c", "zephyr"], search_data), "grep -F -i",
         "MB/s"),
        ("translate", "translation through a table, 10 MB, in-process, beside a whole run", bench_side("^BM_TranslateLevel2_10MB"),
         lambda: rate(run_piped(["iconv", "-f", "CP437", "-t", "UTF-8", big]), big),
         "iconv CP437 to UTF-8", "MB/s"),
        ("jam_scan", "JAM scan for counts, 500 areas x 2,000, warm, in-process",
         bench_side("^BM_JamScanCounts", "jam"), bench_side("^BM_JamScanBytesOnly500", "jam"),
         "open, read and close of the same files, in-process", "s"),
        ("editor_key", "a cursor key in a 10 MB message in the editor",
         bench_side("^BM_EditorCursorKey/10/"), None, "", "s"),
        ("editor_type", "typing at the start of a 1 MB paragraph",
         bench_side("^BM_EditorTypeAtParagraphStart"), None, "", "s"),
    ]
    if args.rows:
        rows = [r for r in rows if re.search(args.rows, r[0])]

    results = {r[0]: ([], []) for r in rows}
    benched = [(r[0], i, r[2 + i]) for r in rows for i in (0, 1)
               if isinstance(r[2 + i], BenchSide)]
    groups = {}
    for _, _, side in benched:
        groups.setdefault(side.group, set()).add(side.pattern)

    def bench_batch():
        batch = {}
        for patterns in groups.values():
            batch.update(run_bench(bench, "|".join(f"({p})" for p in sorted(patterns)), benv,
                                   smoke))
        for key, i, side in benched:
            s = side.pick(batch)
            if s is not None:
                results[key][i].append(s)
        print("  benchmarks done", file=sys.stderr)

    for rnd in range(rounds):
        # Which side goes first alternates from round to round, so a warm
        # cache or a busy neighbour favours neither; the first round starts
        # with the benchmarks, which write the search text the peers read.
        first = rnd % 2 == 0
        if first:
            bench_batch()
        for key, _, ours, peer, _, _ in rows:
            sides = [(0, ours), (1, peer)]
            if not first:
                sides.reverse()
            for i, side in sides:
                if side is None or isinstance(side, BenchSide):
                    continue
                results[key][i].append(side())
            print(f"round {rnd + 1}: {key}", file=sys.stderr)
        if not first:
            bench_batch()

    print_table(rows, results, smoke)
    return 0


def rate(sample, path):
    sample.rate = os.path.getsize(path) / sample.seconds
    return sample


def search_peer(argv, data):
    if not os.path.exists(data):
        raise RuntimeError("the search benchmark wrote no text")
    return rate(run_piped(argv + [data]), data)


def value(samples, unit):
    if not samples:
        return None
    if unit == "MB/s":
        vals = [s.rate for s in samples if s.rate]
        return statistics.median(vals) / 1e6 if vals else None
    if unit == "MB":
        vals = [s.rss_kb for s in samples if s.rss_kb]
        return statistics.median(vals) / 1024 if vals else None
    if unit == "cpu":
        vals = [s.cpu for s in samples if s.cpu]
        return statistics.median(vals) if vals else None
    return statistics.median(s.seconds for s in samples)


def shown(v, unit):
    if v is None:
        return "—"
    if unit in ("s", "cpu"):
        if v < 1e-3:
            return f"{v * 1e6:.1f} µs"
        return f"{v * 1000:.1f} ms" if v < 1 else f"{v:.2f} s"
    return f"{v:.0f} {unit}" if v >= 10 else f"{v:.1f} {unit}"


def round_ratios(ours, peer, unit):
    """The ratio of each round's pair (rounds alternate which side goes
    first, so a busy neighbour weighs on both sides of a pair alike)."""
    out = []
    for o, p in zip(ours, peer):
        a, b = value([o], unit), value([p], unit)
        if a and b:
            out.append(b / a if unit == "MB/s" else a / b)
    return out


def print_table(rows, results, smoke):
    print("| work | Vireon | beside | ratio (median of rounds [lowest-highest]) |")
    print("|---|---|---|---|")
    for key, work, _, _, peer_name, unit in rows:
        ours = value(results[key][0], unit)
        peer = value(results[key][1], unit)
        ratio = "—"
        # Above 1 the program is behind: slower, bigger or searching less per second.
        rs = round_ratios(results[key][0], results[key][1], unit)
        if rs:
            ratio = f"{statistics.median(rs):.2f}×"
            if len(rs) > 1:
                ratio += f" [{min(rs):.2f}-{max(rs):.2f}]"
        beside = f"{peer_name} {shown(peer, unit)}" if peer_name else "—"
        print(f"| {work} | {shown(ours, unit)} | {beside} | {ratio} |")
    print("\nUnit cpu: processor time (user and system) of the whole process."
          "\nMedians of the rounds. Ratio: how far the program is behind its peer (time"
          " or memory over the peer's; for MB/s the peer's rate over the program's), taken"
          " round by round. Whole processes are timed and measured through a small launcher"
          " (tools/peakrun.c) that execs the program afresh and reports its own peak memory.")
    if smoke:
        print("(smoke run: tiny sizes, one round; the figures mean nothing)")


if __name__ == "__main__":
    sys.exit(main())
