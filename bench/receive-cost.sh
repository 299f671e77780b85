#!/usr/bin/env bash
# Instructions per received frame of SIZE bytes (default 122) on the read
# cycle (HJ::HJ212_link::_read_cycle: the link's 512-byte reads, the scan,
# the check, the frame's acceptance into a full queue, the count and its
# publication), and of its parts: the CRC (HJ::crc16), the drain of the link
# (CDevServer::mfReadCommUseSleep) and the acceptance
# (HJ::HJ212_link::_accept_frame). Counted by callgrind inside each function
# only, one run per function. Arguments: the receive_cost program (default:
# the native preset's), SIZE, FRAMES (default 20000).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$root/build/native/bench/receive_cost}
size=${2:-122}
frames=${3:-20000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Ir counted inside the named function (and what it calls).
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="$1" "$program" "$size" "$frames" \
    >/dev/null 2>"$out/log"
  callgrind_annotate "$out/cg" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
}

cycle=$(instructions 'HJ::HJ212_link::_read_cycle*')
crc=$(instructions 'HJ::crc16*')
drain=$(instructions 'CDevServer::mfReadCommUseSleep*')
accept=$(instructions 'HJ::HJ212_link::_accept_frame*')
per() { awk -v i="$1" -v n="$frames" 'BEGIN {printf "%.0f", i / n}'; }
echo "$frames frames of $size bytes, instructions per frame:"
echo "  read cycle, all of it:        $(per "$cycle")"
echo "  CRC (crc16):                  $(per "$crc")"
echo "  read cycle besides the CRC:   $(per $((cycle - crc)))"
echo "  of which the link's drain:    $(per "$drain")"
echo "  of which the acceptance:      $(per "$accept")"
