#!/usr/bin/env bash
# QWK packets both ways with MultiMail, an independent offline reader: the
# packet we import (made here from the format's published layout and zipped)
# opens in MultiMail; vrn2, started by its QWK semaphores, imports it and
# exports the replies queued in its QWK area; MultiMail, given that reply file
# zipped as its reply packet, lists our replies by subject. The program runs on
# code page 850: a reply typed there reaches MultiMail, which reads a reply
# packet as code page 437, with its letters.
set -u
# shellcheck source=../e2e/e2e_kit.bash
. "$(dirname "$0")/../e2e/e2e_kit.bash"
kit_begin
need_cmd mm zip unzip python3
msgtool=$(need_tool vrn_msgtool) || exit 1

mmsock="mm-interop-$$"
mm_screen() { tmux -L "$mmsock" capture-pane -p -t m 2>/dev/null; }
mm_keys() { tmux -L "$mmsock" send-keys -t m "$@"; }
mm_stop() { tmux -L "$mmsock" kill-server 2>/dev/null; }
trap 'mm_stop; stop_program; rm -rf "$tmp"' EXIT
mm_wait() {  # fixed text, seconds
    local end
    end=$(deadline "$2")
    while ((SECONDS <= end)); do
        mm_screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
mm_check() {  # description, condition result
    if [ "$2" -ne 0 ]; then
        echo "FAIL: $1"
        fail=1
        mm_screen | sed 's/^/    | /'
    else
        echo "ok: $1"
    fi
}
# MultiMail on a packet, with a home of its own; its first start asks whether
# to edit the new .mmailrc.
mm_start() {  # packet
    mm_stop
    tmux -L "$mmsock" -f /dev/null new-session -d -s m -x 80 -y 25 \
        "HOME='$tmp/mmhome' TERM=xterm mm '$1'; sleep 600"
    if mm_wait "Edit .mmailrc now?" 5; then
        mm_keys n Enter
    fi
}

mkdir -p "$tmp/pk" "$tmp/qin" "$tmp/qout" "$tmp/cfg" "$tmp/run" "$tmp/home" "$tmp/mmhome" \
    "$tmp/areas/main" "$tmp/areas/fido" "$tmp/areas/bad"

# --- The packet, laid out as the QWK format publishes it.
python3 - "$tmp/pk" <<'PY'
import os, sys
out = sys.argv[1]
def msg(conf, num, to, frm, subj, text, status=' '):
    t = text.replace(b'\n', b'\xe3')
    t += b' ' * ((-len(t)) % 128)
    h = bytearray(b' ' * 128)
    h[0] = ord(status)
    n = str(num).encode(); h[1:1 + len(n)] = n
    h[8:16] = b'05-17-25'; h[16:21] = b'10:30'
    for at, v in ((21, to), (46, frm), (71, subj)):
        h[at:at + len(v)] = v
    b = str(1 + len(t) // 128).encode(); h[116:116 + len(b)] = b
    h[122] = 0xE1
    h[123:125] = conf.to_bytes(2, 'little')
    h[125:127] = num.to_bytes(2, 'little')
    return bytes(h) + t
open(os.path.join(out, 'CONTROL.DAT'), 'wb').write(
    b"Test QWK BBS\r\nTown\r\n555-1234\r\nSysop Name\r\n1234,MYBBS\r\n05-17-2025,10:30:00\r\n"
    b"JOE SYSOP\r\n\r\n0\r\n3\r\n1\r\n0\r\nMain Board\r\n1\r\nFido Echo\r\nHELLO\r\nNEWS\r\nGOODBYE\r\n")
data = b'Produced by a test'.ljust(128)
data += msg(0, 1, b'ALL', b'Alice Board', b'Welcome aboard', b'First message in Main.\nSecond line.\n')
data += msg(0, 2, b'JOE SYSOP', b'Bob Writer', b'Question for Joe', b'Hello Joe, a question.\n', '*')
data += msg(1, 3, b'ALL', b'Carol Echo', b'Fido echo news', b'Echo text here.\n')
open(os.path.join(out, 'MESSAGES.DAT'), 'wb').write(data)
PY
(cd "$tmp/pk" && zip -q "$tmp/MYBBS.QWK" CONTROL.DAT MESSAGES.DAT) || die "zip of the packet"

# --- MultiMail reads the packet.
mm_start "$tmp/MYBBS.QWK"
mm_wait "Main Board" 10
mm_check "MultiMail lists the packet's conferences" $?
mm_screen | grep -qE "0 +Main Board +2 +2" && mm_screen | grep -qE "1 +Fido Echo +1 +1"
mm_check "MultiMail counts two letters in Main Board and one in Fido Echo" $?
mm_stop

# --- vrn2 imports it and exports a reply queued in its QWK area.
unzip -q "$tmp/MYBBS.QWK" -d "$tmp/qin" || die "unzip of the packet"
printf 'Thank you, Alice.\nSee you around.\n' >"$tmp/reply.txt"
n=$("$msgtool" save "$tmp/areas/main" --type=echo from="Joe Sysop" to="Alice Board" \
    subject="Re: Welcome aboard" attr=Loc text="$tmp/reply.txt") || die "vrn_msgtool save"
# "À bientôt, Ærø, Øl" as the writer stores it on code page 850.
printf '\001CHRS: CP850 2\n\267 bient\223t, \222r\233, \235l\n' >"$tmp/reply850.txt"
n850=$("$msgtool" save "$tmp/areas/main" --type=echo from="Joe Sysop" to="Bob Writer" \
    subject="Re: Question for Joe" attr=Loc text="$tmp/reply850.txt") || die "vrn_msgtool save"
printf 'QWK.MAIN %s\nQWK.MAIN %s\n' "$n" "$n850" >"$tmp/cfg/vireqwk.lst"
cat >"$tmp/cfg/vrn2.cfg" <<EOF
USERNAME Joe Sysop
ADDRESS 2:200/100
ORIGIN Test point of Joe
CODEPAGE 850
AREADEF QWK.MAIN "Main Board" 0 ECHO FTS1 "$tmp/areas/main" 2:200/100
AREADEF QWK.FIDO "Fido Echo" 0 ECHO FTS1 "$tmp/areas/fido" 2:200/100
AREADEF QWK.BAD "Other conferences" 0 ECHO FTS1 "$tmp/areas/bad" 2:200/100
QWKINDIR $tmp/qin
QWKOUTDIR $tmp/qout
QWKUNKNOWNAREA QWK.BAD
QWKCONFERENCE MYBBS "Main Board" QWK.MAIN
QWKCONFERENCE MYBBS "Fido Echo" QWK.FIDO
QWKSETTINGS MYBBS MIXCASE
SEMAPHORE QWKINBOUND $tmp/qwkin.sem
SEMAPHORE QWKOUTBOUND $tmp/qwkout.sem
EOF
: >"$tmp/qwkin.sem"
: >"$tmp/qwkout.sem"
start_program 80 25 -NOSCAN
done_both() { [ ! -e "$tmp/qwkin.sem" ] && [ ! -e "$tmp/qwkout.sem" ]; }
wait_until 20 done_both
check "the QWK semaphores start import and export without a key" $?
stop_program

[ ! -e "$tmp/qin/MESSAGES.DAT" ] && [ ! -e "$tmp/qin/CONTROL.DAT" ]
check "the imported packet is removed" $?
subjects() {  # area directory: the subjects of its messages
    local m
    for m in $("$msgtool" list "$1" --type=echo); do
        "$msgtool" dump "$1" "$m" --type=echo | sed -n 's/^subject=//p'
    done
}
subjects "$tmp/areas/main" | sort >"$tmp/main.subj"
printf '%s\n' "Question for Joe" "Re: Question for Joe" "Re: Welcome aboard" "Welcome aboard" |
    cmp -s - "$tmp/main.subj"
check "Main Board holds its two letters and our replies" $?
[ "$(subjects "$tmp/areas/fido")" = "Fido echo news" ]
check "Fido Echo holds its letter" $?
[ -s "$tmp/qout/MYBBS.MSG" ] && [ $(($(stat -c %s "$tmp/qout/MYBBS.MSG") % 128)) -eq 0 ]
check "the reply file is written in 128-byte blocks" $?
[ ! -e "$tmp/cfg/vireqwk.lst" ]
check "the export queue is done" $?

# --- MultiMail takes our reply file as its reply packet (it looks for the
# packet's base name in lower case, with .rep) and asks whether to keep it.
mkdir -p "$tmp/mmhome/mmail/up"
zip -jq "$tmp/mmhome/mmail/up/mybbs.rep" "$tmp/qout/MYBBS.MSG" || die "zip of the replies"
mm_start "$tmp/MYBBS.QWK"
mm_wait "Existing replies found" 10
mm_check "MultiMail finds the reply packet" $?
mm_keys Enter
mm_wait "Main Board" 10
mm_screen | grep -qE "REPLY +Letters written by you +2 "
mm_check "MultiMail counts our replies" $?
mm_keys Up Up Up Up
mm_keys Enter
mm_wait "Letters written by you, by subject" 10 && mm_screen | grep -qE "Alice Board +Welcome aboard +Main Board"
mm_check "MultiMail's reply list shows our reply's addressee, subject and area" $?
mm_keys Enter
mm_wait "Thank you, Alice." 10 && mm_wait "Re: Welcome aboard" 2
mm_check "MultiMail shows our reply's subject and text" $?
# Saved to a file, MultiMail's replies are in its console's set, Latin-1:
# the reply typed on code page 850 reads as typed, but for the letters code
# page 437 lacks, which stand as their plain letters.
mm_keys Escape
mm_wait "Letters written by you, by subject" 10 && mm_keys S
mm_wait "Save which?" 10 && mm_keys Enter
mm_wait "Save to file:" 10 && mm_keys Enter
wait_until 10 test -s "$tmp/mmhome/mmail/save/REPLIES.all"
iconv -f LATIN1 -t UTF-8 "$tmp/mmhome/mmail/save/REPLIES.all" | grep -qxF "A bientôt, Æro, Ol"
mm_check "MultiMail reads the reply typed on code page 850 in its letters" $?
mm_stop
exit "$fail"
