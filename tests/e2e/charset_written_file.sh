#!/usr/bin/env bash
# A message written to a file (w) on a UTF-8 terminal, on the screen code
# pages quick install picks (437, 850 for a German locale, 866 for a Russian
# one): the file is UTF-8 whatever the text, its lines wrapped by characters
# as the screen wraps them (a rule of box lines, a long Russian and a long
# German paragraph, a word longer than a line), the sender's name in its own
# letters where the page lacks them, and a stranger's ESC and C1 controls
# written as visible escapes that no terminal acts on.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
. "$src/tests/e2e/charset_kit.bash"
charset_begin

rule=$(printf '─%.0s' {1..70})
russian="Привет всем участникам конференции! Сегодня мы поговорим о том, как правильно настроить почтовую программу для чтения эхоконференций сети ФидоНет, какие кодировки используются в сообщениях и почему текст иногда выглядит как набор непонятных символов."
german="Grüße aus Köln an alle Mitglieder, über die Änderungen der Größe: Müller, Bäcker und Schäfer möchten überprüfen, ob die Übertragung äußerst schöne Umlaute fehlerfrei darstellt, während Jürgen Höß die Prüfung später überwacht."
word="Слово: $(printf 'д%.0s' {1..100})"
ivan="Иван Петров"

# One run on a code page over an area of the messages given: each is
# written to the file and the file checked.
# A message: subject|codec|CHRS value|sender|text|check, where the check is
# "wrap" (the text wrapped by characters at 79 columns), "from" (that and the
# sender's name on the header's From line) or "is:<line>" (the one line).
written_run() {  # code page, messages...
    local cp=$1 d=$tmp/cp$1 n=0 m subj codec chrs from text how
    shift
    mkdir -p "$d/src"
    for m in "$@"; do
        IFS='|' read -r subj codec chrs from text how <<<"$m"
        n=$((n + 1))
        fido_msg "$d/src/$n.msg" "$codec" "$chrs" "$from" "$subj" "$text"
    done
    cat >"$tmp/written.cfg" <<CFG
USERNAME Joe Sysop
ADDRESS 2:200/100
CODEPAGE $cp
WRITETOFILE $tmp/out.txt
AREADEF SRC "Source" 0 LOCAL FTS1 "$d/src" 2:200/100
CFG
    cfg_file="$tmp/written.cfg"
    unset VIREON_CODEPAGE
    start_program 100 30 -ESRC
    for m in "$@"; do
        IFS='|' read -r subj codec chrs from text how <<<"$m"
        local what="code page $cp, $subj"
        wait_for " Subj : $subj" 20
        rm -f "$tmp/out.txt"
        keys w
        wait_for "Disk File" 10 && keys d && wait_for "$tmp/out.txt" 10 && keys Enter
        wait_until 10 test -s "$tmp/out.txt" && wait_for " Subj : $subj" 10
        python3 - "$tmp/out.txt" "$how" "$text" "$from" <<'PY' &&
import sys
path, how, text, sender = sys.argv[1:]
raw = open(path, "rb").read()
bad = []
try:
    t = raw.decode("utf-8")
except UnicodeDecodeError as e:
    t = raw.decode("utf-8", "replace")
    bad.append("not UTF-8: %s" % e)
for c in ("\x1b", "\x9b"):
    if c in t:
        bad.append("control character %r" % c)
lines = t.split("\n")
body = lines[6:]  # below the header block
while body and body[-1] == "":
    body.pop()
def wrap(words, width=79):  # as the screen: at the last blank, a longer word cut
    out, cur = [], ""
    for w in words:
        cand = cur + " " + w if cur else w
        if len(cand) <= width:
            cur = cand
            continue
        if cur:
            out.append(cur)
        cur = w
        while len(cur) > width:
            out.append(cur[:width])
            cur = cur[width:]
    return out + ([cur] if cur else [])
want = [how[3:]] if how.startswith("is:") else wrap(text.split(" "))
if body != want:
    bad.append("lines %r, not %r" % (body, want))
if how == "from" and not lines[2].startswith(" From : " + sender + " "):
    bad.append("From line %r" % lines[2])
for b in bad:
    print("    " + b)
sys.exit(1 if bad else 0)
PY
            iconv -f UTF-8 -t UTF-8 "$tmp/out.txt" >/dev/null 2>&1
        check "$what: written to a file, UTF-8 to iconv ($how)" $?
        keys Right
    done
    stop_program
}

written_run 437 \
    "Rule|cp437||Jorg|$rule|wrap" \
    "Russian|cp866|CP866 2|$ivan|$russian|from" \
    "Controls|latin-1|LATIN-1 2|Jorg|"$'a\e[2Jb\u009b31mc'"|is:a\\x1B[2Jb\\xC2\\x9B31mc"
written_run 850 \
    "German|latin-1|LATIN-1 2|Jorg|$german|wrap" \
    "Rule|cp437||Jorg|$rule|wrap"
written_run 866 \
    "Russian|cp866|CP866 2|$ivan|$russian|from" \
    "Word|cp866|CP866 2|Jorg|$word|wrap"
exit $fail
