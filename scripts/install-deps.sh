#!/usr/bin/env bash
# Installs what the build, the tests and the tools need, when it is missing:
# Debian packages (through apt-get), the ARM targets' iconv modules (from
# Debian's libc6:armel and libc6:armhf) and the ARM targets' Lua library for
# the stand-in host (Debian's liblua5.4-dev:armel and liblua5.4-dev:armhf),
# each unpacked into .deps/. Only the package steps need root: run as root
# (a container's shell has no sudo), or as a user with sudo, which is then
# asked for those steps alone.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "install-deps: '$*' needs root: run this as root or install sudo" >&2
    exit 1
  fi
}

packages=(
  cmake ninja-build g++ clang-14 libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-arm-linux-gnueabi g++-arm-linux-gnueabihf qemu-user
  nlohmann-json3-dev libcli11-dev libasio-dev
  binutils-arm-linux-gnueabi binutils-arm-linux-gnueabihf
  python3 locales liblua5.4-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Unpacks a foreign architecture's Debian package into .deps/NAME, unless
# the file that shows it is there already exists.
fetch_deb() {
  local name=$1 package=$2 arch=$3 marker=$4
  local dest="$root/.deps/$name"
  [ -e "$dest/$marker" ] && return 0
  echo "install-deps: fetching $package:$arch into .deps/$name"
  local tmp
  tmp=$(mktemp -d)
  if ! (cd "$tmp" && apt-get download -qq "$package:$arch" >/dev/null 2>&1); then
    # The foreign architecture's package list may be missing on a new machine.
    as_root dpkg --add-architecture "$arch"
    as_root apt-get update -qq
    (cd "$tmp" && apt-get download -qq "$package:$arch" >/dev/null)
  fi
  mkdir -p "$dest"
  dpkg-deb -x "$tmp"/"${package}"_*.deb "$dest"
  rm -rf "$tmp"
}
fetch_deb gconv-armv5 libc6 armel usr/lib/arm-linux-gnueabi/gconv/gconv-modules
fetch_deb gconv-armv7 libc6 armhf usr/lib/arm-linux-gnueabihf/gconv/gconv-modules
# Linked statically into the ARM builds of vantrel-host, so qemu needs no
# Lua library at run time.
fetch_deb lua-armv5 liblua5.4-dev armel usr/lib/arm-linux-gnueabi/liblua5.4-c++.a
fetch_deb lua-armv7 liblua5.4-dev armhf usr/lib/arm-linux-gnueabihf/liblua5.4-c++.a
