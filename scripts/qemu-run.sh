#!/usr/bin/env bash
# Runs an ARM program under qemu-user on a processor model, with the
# target's libraries and the target's iconv modules:
#   qemu-run.sh TRIPLET ROOT CPU PROGRAM [ARGS...]
# ROOT is the target's library root (Debian's /usr/TRIPLET, or an SDK's
# sysroot). CPU is one of `qemu-arm -cpu help` (arm926, cortex-a8, ...): an
# instruction the model does not have stops the program with SIGILL, as it
# would on the panel. The iconv modules come from ROOT when it has them, otherwise from
# those install-deps.sh fetched into .deps/ (Debian's cross roots have none).
# The locale folder of the tests reaches the program through the environment
# (LOCPATH), which qemu passes on. VANTREL_QEMU_NO_GCONV=1 runs it as on a panel
# whose image has no iconv modules.
set -euo pipefail
triplet=$1
target_root=$2
cpu=$3
shift 3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# An SDK's triplet may name its vendor (arm-poky-linux-gnueabi); the float
# ABI at its end picks Debian's modules.
case "$triplet" in
  *-gnueabihf) gconv="$root/.deps/gconv-armv7/usr/lib/arm-linux-gnueabihf/gconv" ;;
  *-gnueabi) gconv="$root/.deps/gconv-armv5/usr/lib/arm-linux-gnueabi/gconv" ;;
  *) echo "qemu-run.sh: no iconv modules known for $triplet" >&2; exit 2 ;;
esac
for dir in "$target_root/usr/lib/$triplet/gconv" "$target_root/usr/lib/gconv"; do
  if [ -f "$dir/gconv-modules" ]; then gconv=$dir; break; fi
done
if [ "${VANTREL_QEMU_NO_GCONV:-}" = 1 ]; then
  exec qemu-arm -cpu "$cpu" -L "$target_root" -U GCONV_PATH "$@"
fi
exec qemu-arm -cpu "$cpu" -L "$target_root" -E "GCONV_PATH=$gconv" "$@"
