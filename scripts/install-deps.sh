#!/usr/bin/env bash
# Installs what the build, the tests and the tools need, when it is missing:
# Debian packages (as root, through apt-get) and the ARM targets' iconv
# modules (from Debian's libc6:armel and libc6:armhf, unpacked into .deps/).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  cmake ninja-build g++ clang-14 libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-arm-linux-gnueabi g++-arm-linux-gnueabihf qemu-user
  nlohmann-json3-dev libcli11-dev libasio-dev
  binutils-arm-linux-gnueabi binutils-arm-linux-gnueabihf
  python3 time
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: run as root to install packages" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

fetch_gconv() {
  local target=$1 arch=$2 triplet=$3
  local dest="$root/.deps/gconv-$target"
  [ -f "$dest/usr/lib/$triplet/gconv/gconv-modules" ] && return 0
  echo "install-deps: fetching iconv modules for $target (libc6:$arch)"
  local tmp
  tmp=$(mktemp -d)
  if ! (cd "$tmp" && apt-get download -qq "libc6:$arch" >/dev/null 2>&1); then
    # The foreign architecture's package list may be missing on a new machine.
    dpkg --add-architecture "$arch"
    apt-get update -qq
    (cd "$tmp" && apt-get download -qq "libc6:$arch" >/dev/null)
  fi
  mkdir -p "$dest"
  dpkg-deb -x "$tmp"/libc6_*.deb "$dest"
  rm -rf "$tmp"
}
fetch_gconv armv5 armel arm-linux-gnueabi
fetch_gconv armv7 armhf arm-linux-gnueabihf
