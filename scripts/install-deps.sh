#!/usr/bin/env bash
# Installs what the build, the tests and the tools need, when it is missing:
# Debian packages (through apt-get), and Debian armel/armhf packages unpacked
# into .deps/: the ARM targets' iconv modules, the ARM targets' Lua library for
# the stand-in host, and two target roots. Only the package steps need root:
# run as root (a container's shell has no sudo), or as a user with sudo, which
# is then asked for those steps alone.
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
  cmake ninja-build g++ clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-arm-linux-gnueabi g++-arm-linux-gnueabihf qemu-user
  nlohmann-json3-dev libcli11-dev libasio-dev
  binutils-arm-linux-gnueabi binutils-arm-linux-gnueabihf
  python3 python3-pyelftools locales liblua5.4-dev time
  libsqlite3-dev libcpp-httplib-dev pkg-config libjs-chart.js chromium gcovr
  fonts-wqy-zenhei
  poppler-utils
  libssl-dev openssl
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

# Unpacks Debian packages of a foreign architecture into a folder (not
# installed: a target root for the emulator, the SDK route and the panel
# checker's tests). Does nothing when the marker file is already there.
unpack_debs() {
  local dest=$1 marker=$2 arch=$3
  shift 3
  [ -e "$dest/$marker" ] && return 0
  echo "install-deps: fetching $* for $arch into ${dest#"$root"/}"
  local tmp names=()
  tmp=$(mktemp -d)
  for p in "$@"; do names+=("$p:$arch"); done
  if ! (cd "$tmp" && apt-get download -qq "${names[@]}" >/dev/null 2>&1); then
    # The foreign architecture's package list may be missing on a new machine.
    as_root dpkg --add-architecture "$arch"
    as_root apt-get update -qq
    (cd "$tmp" && apt-get download -qq "${names[@]}" >/dev/null)
  fi
  mkdir -p "$dest"
  for deb in "$tmp"/*.deb; do dpkg-deb -x "$deb" "$dest"; done
  rm -rf "$tmp"
}

# The iconv modules the emulated tests use (Debian's cross roots have none).
unpack_debs "$root/.deps/gconv-armv5" usr/lib/arm-linux-gnueabi/gconv/gconv-modules armel libc6
unpack_debs "$root/.deps/gconv-armv7" usr/lib/arm-linux-gnueabihf/gconv/gconv-modules armhf libc6
# Debian userlands as a panel or an SDK would have them: the C and C++
# runtimes with their development files.
sysroot_packages=(libc6 libc6-dev linux-libc-dev libgcc-s1 libstdc++6)
unpack_debs "$root/.deps/sysroot-armel" usr/lib/arm-linux-gnueabi/libstdc++.so.6 armel "${sysroot_packages[@]}"
unpack_debs "$root/.deps/sysroot-armhf" usr/lib/arm-linux-gnueabihf/libstdc++.so.6 armhf "${sysroot_packages[@]}"
# Linked statically into the ARM builds of vantrel-host, so qemu needs no
# Lua library at run time.
unpack_debs "$root/.deps/lua-armv5" usr/lib/arm-linux-gnueabi/liblua5.4-c++.a armel liblua5.4-dev
unpack_debs "$root/.deps/lua-armv7" usr/lib/arm-linux-gnueabihf/liblua5.4-c++.a armhf liblua5.4-dev
