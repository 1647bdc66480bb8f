# Sourced by the shell tests: the outside programs they drive. tools/deps.sh
# installs them all; a test never installs anything, and a missing tool fails
# the test with the command that sets it up.

need_cmd() {  # command...
    local c
    for c in "$@"; do
        command -v "$c" >/dev/null && continue
        echo "FAIL: $c is not installed; run: bash tools/deps.sh" >&2
        exit 1
    done
}

# The root of the i386 jamnntpd that tools/deps.sh unpacked (prints it).
jamnntpd_root() {
    local root=${VRN_TEST_TOOLS:-${XDG_CACHE_HOME:-$HOME/.cache}/vireon-test-tools}/jamnntpd-i386
    if [ ! -x "$root/usr/sbin/jamnntpd" ]; then
        echo "FAIL: the i386 jamnntpd is not in $root; run: bash tools/deps.sh" >&2
        exit 1
    fi
    echo "$root"
}

# Time-outs of the waits, scaled for slow (sanitizer, loaded) machines.
: "${VRN_WAIT_SCALE:=4}"
