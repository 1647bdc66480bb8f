#!/usr/bin/env bash
# tools/deps.sh: "run" (what tools/run.sh uses) asks only for what building and
# starting the program take; the default set (tools/test.sh, .ci/run) asks for
# the test tools besides. The package tools are stand-ins that record what
# they were asked, so nothing is installed.
set -u
src=${VRN_SOURCE_DIR:?VRN_SOURCE_DIR not set}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {
    if [ "$2" -ne 0 ]; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi
}

mkdir -p "$tmp/bin" "$tmp/tools/jamnntpd-i386/usr/sbin"
# Nothing is installed; apt-get writes down the packages it is asked for.
printf '#!/bin/sh\nexit 1\n' >"$tmp/bin/dpkg-query"
printf '#!/bin/sh\necho "$*" >>"%s/apt.log"\n' "$tmp" >"$tmp/bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$tmp/bin/sudo"
chmod +x "$tmp/bin/"*
asked() {  # set: the packages apt-get was asked to install
    rm -f "$tmp/apt.log"
    PATH="$tmp/bin:$PATH" VRN_TEST_TOOLS="$tmp/tools" bash "$src/tools/deps.sh" "$@" >/dev/null 2>&1 ||
        return 1
    sed -n 's/.* install -y -qq //p' "$tmp/apt.log" | tr ' ' '\n'
}

run_set=$(asked run)
check "tools/deps.sh run succeeds" $?
for p in build-essential cmake pkg-config libncurses-dev libpcre2-dev python3; do
    grep -qx "$p" <<<"$run_set" || { echo "  missing: $p"; false; }
done
check "the run set holds what the build and the demo need" $?
for p in clang crashmail qemu-user-static tmux libgtest-dev multimail; do
    ! grep -qx "$p" <<<"$run_set" || { echo "  asked for: $p"; false; }
done
check "the run set leaves the test tools out" $?

# The test set: with the i386 jamnntpd in place, only packages are asked for.
: >"$tmp/tools/jamnntpd-i386/usr/sbin/jamnntpd"
chmod +x "$tmp/tools/jamnntpd-i386/usr/sbin/jamnntpd"
test_set=$(asked)
check "tools/deps.sh succeeds" $?
for p in cmake libpcre2-dev clang crashmail qemu-user-static tmux libgtest-dev; do
    grep -qx "$p" <<<"$test_set" || { echo "  missing: $p"; false; }
done
check "the default set holds the build and the test tools" $?
! bash "$src/tools/deps.sh" nonsense >/dev/null 2>&1
check "an unknown set is refused" $?
exit $fail
