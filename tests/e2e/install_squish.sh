#!/usr/bin/env bash
# Quick install on a directory that holds a Squish configuration: the written
# configuration names it, and the program then starts and lists its areas.
set -u
bin=${VRN2_BIN:?VRN2_BIN not set}
tmp=$(mktemp -d)
source "$(dirname "$0")/e2e_kit.bash"
sock="vrn2-install-squish-$$"
trap 'stop_program; rm -rf "$tmp"' EXIT
unset VRN2 VIREON VRN VRNCMD FASTECHO SQUISH MAXIMUS
mkdir -p "$tmp/home" "$tmp/run" "$tmp/cfg" "$tmp/fido/net" "$tmp/fido/echo" "$tmp/fido/local"
cfg_file="$tmp/cfg/vrn2.cfg"

# The configuration in another case than the probe's, with an include.
cat > "$tmp/fido/SQUISH.CFG" <<CFG
; Squish configuration
Address 2:280/1
NetArea   NETMAIL      $tmp/fido/net -f
Include   echoes.cfg
CFG
cat > "$tmp/fido/Echoes.Cfg" <<CFG
Origin The Squish test system
EchoArea  SQUISH.ECHO  $tmp/fido/echo -p2:280/1
LocalArea SQUISH.LOCAL $tmp/fido/local
EchoArea  PASSED.THRU  $tmp/fido/pass -0
CFG

start_program 100 30 "-INSTALL=$tmp/fido" -T3
wait_for "Please enter your name:" 15
check "asks for the user name" $?
keys "Joe Sysop" Enter
# The address is asked only when the Squish configuration gives none.
wait_until 10 eval 'screen | grep -qF "Please enter your FidoNet address:" || [ -s "$tmp/rc" ]'
if screen | grep -qF "Please enter your FidoNet address:"; then keys "2:280/1" Enter; fi
wait_rc 30
check "the install run ends" $?
grep -qx "AREAFILE Squish $tmp/fido/" "$cfg_file"
check "the written configuration names the Squish configuration" $?
! grep -qF "INSTALL NOT COMPLETED" "$tmp/tty.log"
check "install completed" $?

# A fresh start on the written configuration shows the Squish areas.
start_program 100 30 -T6
wait_for "SQUISH.LOCAL" 15
check "area screen lists the local area of the included file" $?
for tag in NETMAIL SQUISH.ECHO; do
    screen | grep -qF "$tag"
    check "area screen lists $tag" $?
done
! screen | grep -qF "PASSED.THRU"
check "a pass-through area is not listed" $?
! screen | grep -qF "CFG errors"
check "no configuration errors" $?
wait_rc 20
check "ends with the time-out" $?
if [ $fail -ne 0 ]; then echo "--- configuration"; cat "$cfg_file"; echo "--- errors"; cat "$tmp/err.txt"; fi
exit $fail
