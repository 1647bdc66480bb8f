#!/usr/bin/env bash
# A first configuration for a FrontDoor system: -INSTALL finds the setup file,
# writes the AREAFILE line, and the program starts on that configuration with
# FrontDoor's netmail area and folders on its area screen; the setup file's
# address becomes the system's own.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
. "$src/tests/e2e/e2e_kit.bash"
kit_begin FD
fd="$tmp/fido"
mkdir -p "$fd/net" "$fd/chat" "$fd/tech" "$tmp/cfg" "$tmp/run" "$tmp/home"

poke() {  # file, offset, printf format and arguments
    local file=$1 at=$2
    shift 2
    # shellcheck disable=SC2059
    printf "$@" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}
# The setup file: signature, netmail directory, main address 2:280/1.
head -c 11542 /dev/zero >"$fd/setup.fd"
poke "$fd/setup.fd" 0 'Tevu\0'
poke "$fd/setup.fd" 9477 '%s\0' "$fd/net"
poke "$fd/setup.fd" 9976 '\002\000\030\001\001\000\000\000'
# Folders: two echomail *.MSG folders and one passed over (flag bit 29).
folder() {  # path, title, flag bytes
    local rec="$tmp/rec"
    head -c 122 /dev/zero >"$rec"
    poke "$rec" 0 '%s' "$1"
    poke "$rec" 65 '%s' "$2"
    poke "$rec" 107 "$3"
    cat "$rec" >>"$fd/FOLDER.FD"
}
folder "$fd/chat" "Sysop chat folder" '\000\000\000\200'
folder "$fd/tech" "Technical folder" '\000\000\000\200'
folder "$fd/gone" "Hidden folder" '\000\000\000\240'

cfg_file="$tmp/cfg/vrn2.cfg"
start_program 100 30 "-INSTALL=$fd" -T3
wait_for "Please enter your name:" 15
check "asks for the user name" $?
keys "Joe Sysop" Enter
wait_rc 20
check "the install run ends with the time-out" $?
! grep -qF "Please enter your FidoNet address:" "$tmp/tty.log"
check "no address question: the setup file gave it" $?
grep -qx "AREAFILE FrontDoor $fd/" "$cfg_file"
check "the configuration reads FrontDoor's files" $?
! grep -qF "Please enter the path to your *.MSG netmail area:" "$tmp/tty.log"
check "no netmail question: the FrontDoor files gave the areas" $?

start_program 100 30 -T4
wait_for "Technical folder" 15
check "area screen shows a FrontDoor folder" $?
wait_for "Sysop chat folder" 2
check "and the other" $?
wait_for "FrontDoor Netmail" 2
check "and FrontDoor's netmail area" $?
! screen | grep -qF "Hidden folder"
check "a folder marked as passed over is not an area" $?
! screen | grep -qF "CFG errors"
check "no configuration errors" $?
wait_rc 15
check "ends with the time-out" $?
[ "$(cat "$tmp/rc" 2>/dev/null)" = 0 ]
check "exit code 0" $?
if [ $fail -ne 0 ]; then
    echo "--- configuration"
    cat "$cfg_file"
    echo "--- errors"
    cat "$tmp/err.txt"
fi
exit $fail
