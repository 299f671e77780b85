#!/usr/bin/env bash
# Runs an ARM program under qemu-user with the target's libraries and the
# target's iconv modules (the cross sysroots have none; install-deps.sh
# fetches them into .deps/). The locale folder of the tests reaches the
# program through the environment (LOCPATH), which qemu passes on.
set -euo pipefail
target=$1; shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case "$target" in
  armv5) triplet=arm-linux-gnueabi ;;
  armv7) triplet=arm-linux-gnueabihf ;;
  *) echo "qemu-run.sh: unknown target $target" >&2; exit 2 ;;
esac
gconv="$root/.deps/gconv-$target/usr/lib/$triplet/gconv"
# VANTREL_QEMU_NO_GCONV=1: run as a panel whose image has no iconv modules.
if [ "${VANTREL_QEMU_NO_GCONV:-}" = 1 ]; then
  exec qemu-arm -L "/usr/$triplet" -U GCONV_PATH "$@"
fi
exec qemu-arm -L "/usr/$triplet" -E "GCONV_PATH=$gconv" "$@"
