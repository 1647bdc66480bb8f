#!/usr/bin/env bash
# Start-up from the shell: usage text, configuration search, exit codes.
set -u
bin=${VRN2_BIN:?VRN2_BIN not set}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset VRN2 VIREON VRN VRNCMD
fail=0
check() {  # description, condition result
    if [ "$2" -ne 0 ]; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi
}

# The program is run from a directory of its own so that its directory is known.
mkdir -p "$tmp/prog" "$tmp/cwd" "$tmp/env1" "$tmp/dir.cfg"
cp "$bin" "$tmp/prog/vrn2"
run() { (cd "$tmp/cwd" && "$tmp/prog/vrn2" "$@"); }

cat > "$tmp/usage.txt" <<'EOF'
-------------------------------------------------------------------------------

Commandline syntax: VRN2 [-options] [keystacking]

-C<configfile>  Use a different configuration file.
-D              Disable old obsolete configuration keywords.
-E<echoid>      Start directly in the specified mail area.
-EXPORTSOUP     Export SOUP packets during startup.
-F  or  -FF     Force recompile of most (or all with -FF) configuration files.
-INSTALL[=path] Start the quick install procedure. Look in path, if given.
-IMPORTSOUP     Import SOUP packets during startup.
-M              Mute sounds. Disables all noises in Vireon.
-N              Disable share-compatible file opens during startup.
-NOSCAN         Temporarily disable area scan during startup.
-S<sortspec>    Sorts all mail areas according to the sort specs.
-T<seconds>     Set a timeout value. Vireon will auto-exit after timeout.
-V  or  -VV     Verbose or Very verbose (-VV) config compile. Use -VV to debug.
-W              Write a VIREAREA.INC file with AREADEF's of all mail areas.
-X,  -Y,  -Z    Reserved for debugging purposes.

Any non-option parameter is stuffed into the keyboard buffer.


EOF
for sw in -? -H /h; do
    run "$sw" > "$tmp/out.txt"
    check "$sw exits 0" $?
    head -1 "$tmp/out.txt" | grep -q '^Vireon/2 3\.0\.1                           .*[0-9]\{4\}'
    check "$sw first line" $?
    tail -n +2 "$tmp/out.txt" | cmp -s - "$tmp/usage.txt"
    check "$sw usage text" $?
done

out=$(VRNCMD='-?' run; echo "rc=$?")
check "VRNCMD -? prints the usage" $([ "${out##*rc=}" = 0 ] && grep -q 'Commandline syntax' <<<"$out"; echo $?)

# Nothing anywhere: the program directory's vireon.cfg is named.
out=$(run; echo "rc=$?")
check "missing configuration exits 33" $([ "${out##*rc=}" = 33 ]; echo $?)
grep -qF "*** Cannot start: $tmp/prog/vireon.cfg not found! ***" <<<"$out"
check "missing configuration names the program directory" $?

# A configuration the program can start with: a user and one area.
mkdir -p "$tmp/net"
usable() { printf 'USERNAME Joe Sysop\nADDRESS 2:280/1\nAREADEF NETMAIL "Netmail" 0 NET Opus "%s" 2:280/1\n' "$tmp/net" > "$1"; }
usable "$tmp/prog/vireon.cfg"
out=$(run; echo "rc=$?")
check "program directory configuration found" $([ "${out##*rc=}" = 0 ] && grep -qF "$tmp/prog/vireon.cfg" <<<"$out"; echo $?)

usable "$tmp/cwd/vireon.cfg"
out=$(run; echo "rc=$?")
check "current directory before program directory" $(grep -qF "$tmp/cwd/vireon.cfg" <<<"$out"; echo $?)

usable "$tmp/env1/vrn2.cfg"
out=$(VRN=/nowhere VIREON="$tmp/env1" run; echo "rc=$?")
check "VIREON directory first" $(grep -qF "$tmp/env1/vrn2.cfg" <<<"$out"; echo $?)

# VRNCMD is read first; the command line overrides it.
out=$(VRNCMD="-Cfrom_env" run; echo "rc=$?")
check "VRNCMD -C used" $([ "${out##*rc=}" = 33 ] && grep -qF "$tmp/cwd/from_env.cfg not found" <<<"$out"; echo $?)
out=$(VRNCMD="-Cfrom_env" run -Cfrom_cli; echo "rc=$?")
check "command line after VRNCMD" $(grep -qF "$tmp/cwd/from_cli.cfg not found" <<<"$out"; echo $?)

# A directory is not a configuration file.
out=$(run "-C$tmp/dir.cfg"; echo "rc=$?")
check "directory named by -C is not found" $([ "${out##*rc=}" = 33 ] && grep -qF "$tmp/dir.cfg not found" <<<"$out"; echo $?)

# Over-long input is refused with a message, never overflows.
long=$(printf 'x%.0s' $(seq 1 400))
out=$(run "-C$long" 2>&1; echo "rc=$?")
check "over-long -C refused" $([ "${out##*rc=}" = 33 ] && grep -q 'longer than 255' <<<"$out"; echo $?)
out=$(VRNCMD="-M $long" run 2>&1; echo "rc=$?")
check "over-long VRNCMD ignored" $([ "${out##*rc=}" = 0 ] && grep -q 'VRNCMD is longer' <<<"$out"; echo $?)

exit $fail
