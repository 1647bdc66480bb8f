#!/usr/bin/env bash
# Installs what building and running need, when missing: tools/deps.sh run
# installs only the packages that build and start the program; tools/deps.sh
# (or tools/deps.sh test) everything the tests need besides: Debian packages
# (the tossers and emulator the interoperability tests drive among them, and
# the tools tools/bench_peers.sh times beside the program) and the i386
# jamnntpd, unpacked under a private package state in the test-tool directory
# (tests find it there; nothing is installed by a test).
set -euo pipefail
set_name=${1:-test}
run_pkgs=(build-essential cmake pkg-config libncurses-dev libpcre2-dev python3)
test_pkgs=(clang ninja-build libgtest-dev libgmock-dev libbenchmark-dev tmux clang-format crashmail ripgrep vim less
           qemu-user-static multimail zip unzip fish tcsh)
case "$set_name" in
  run) pkgs=("${run_pkgs[@]}") ;;
  test) pkgs=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: tools/deps.sh [run|test]" >&2; exit 2 ;;
esac
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
fi

[ "$set_name" = test ] || exit 0

# jamnntpd for i386 with its C library, run under qemu-i386-static by the JAM tests.
tools_dir=${VRN_TEST_TOOLS:-${XDG_CACHE_HOME:-$HOME/.cache}/vireon-test-tools}
root="$tools_dir/jamnntpd-i386"
if [ ! -x "$root/usr/sbin/jamnntpd" ]; then
  w=$(mktemp -d)
  trap 'rm -rf "$w"' EXIT
  sources=/etc/apt/sources.list.d/debian.sources
  [ -f "$sources" ] || sources=/etc/apt/sources.list
  mkdir -p "$w/state/lists/partial" "$w/cache/archives/partial" "$w/root"
  apt=(-o APT::Architecture=i386 -o APT::Architectures=i386
       -o Dir::State="$w/state" -o Dir::Cache="$w/cache"
       -o Dir::Etc::SourceList="$sources" -o Dir::Etc::SourceParts=/dev/null
       -o Debug::NoLocking=1)
  [ "$(id -u)" -ne 0 ] || apt+=(-o APT::Sandbox::User=root)
  apt-get "${apt[@]}" update -qq >"$w/apt.log" 2>&1 || { cat "$w/apt.log"; exit 1; }
  (cd "$w" && apt-get "${apt[@]}" download jamnntpd libc6 >>"$w/apt.log" 2>&1) ||
    { cat "$w/apt.log"; exit 1; }
  for deb in "$w"/*.deb; do dpkg -x "$deb" "$w/root"; done
  mkdir -p "$tools_dir"
  rm -rf "$root"
  mv "$w/root" "$root"
fi
