#!/usr/bin/env bash
# Instructions per byte of the plug-in's SM4 (HJ::Sm4::encrypt_ecb over one
# run of BYTES) and of the CP-content cipher (HJ::encrypt_cp_content over
# SEGMENTS 1 KiB segments), counted by callgrind inside those functions only.
# Argument: the sm4_cost program (default: the native preset's).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$root/build/native/bench/sm4_cost}
bytes=1048576 segments=1000
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Ir counted inside the named function (and what it calls).
instructions() {
  local name=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="$name" "$program" "$@" >/dev/null 2>"$out/log"
  callgrind_annotate "$out/cg" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
}

ecb=$(instructions 'HJ::Sm4::encrypt_ecb*' ecb "$bytes")
cp=$(instructions 'HJ::encrypt_cp_content*' cp "$segments")
awk -v i="$ecb" -v n="$bytes" 'BEGIN {printf "encrypt_ecb: %d instructions for %d bytes, %.1f per byte\n", i, n, i / n}'
awk -v i="$cp" -v n="$segments" 'BEGIN {printf "encrypt_cp_content: %d instructions for %d segments of 1024 bytes, %.0f per segment, %.1f per byte\n", i, n, i / n, i / n / 1024}'
