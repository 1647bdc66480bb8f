#!/usr/bin/env bash
# A configuration whose AREAFILE line names FidoPCB's directory: the program
# starts with the mailer's netmail area, the matrix and lost-mail boards and
# the conferences of FIDOPCB.CFG on its area screen, without configuration
# errors; the PCBoard directory it names is the one the PCBoard bases open
# with (an empty PCBOARD.DAT there).
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin FIDOPCB
pcb="$tmp/pcb"
mkdir -p "$pcb/net" "$pcb/matrix" "$pcb/lost" "$pcb/fido" "$pcb/chat" "$tmp/cfg" "$tmp/run" "$tmp/home"
cat >"$pcb/FIDOPCB.CFG" <<EOF
; FidoPCB setup
ORIGIN 2:280/5
ORIGINLINE The PCBoard test system
MAIL $pcb/net
PCBOARD $pcb
MATRIX $pcb/matrix
LOSTMAIL $pcb/lost
AREA 1 Fido FIDO.PCB.ECHO $pcb/fido
AREA 2 Chat CHAT.PCB.ECHO $pcb/chat
MSGFILE CHATMSGS
EOF
: >"$pcb/PCBOARD.DAT"
cat >"$tmp/cfg/vrn2.cfg" <<EOF
USERNAME Joe Sysop
ADDRESS 2:280/5
AREAFILE FidoPCB $pcb/
EOF

start_program 100 30 -T4
wait_for "FidoPCB Matrix Board" 15
check "area screen shows the matrix board" $?
wait_for "FidoPCB Lost Mail Board" 2
check "and the lost-mail board" $?
wait_for "FidoPCB Mailer Netmail" 2
check "and the mailer's netmail area" $?
wait_for "FIDO.PCB.ECHO" 2
check "and a conference" $?
wait_for "CHAT.PCB.ECHO" 2
check "and the conference with its own message file" $?
! screen | grep -qF "CFG errors"
check "no configuration errors" $?
wait_rc 15
check "ends with the time-out" $?
if [ $fail -ne 0 ]; then
    echo "--- errors"
    cat "$tmp/err.txt"
fi
exit $fail
