#!/usr/bin/env bash
# Runs one libFuzzer target for a while on a copy of its corpus.
# Arguments: fuzzer, committed corpus folder, work folder, seconds, the
# longest input (optional; 0 or none: libFuzzer's guess from the corpus) and
# a dictionary (optional).
set -euo pipefail
fuzzer=$1 corpus=$2 work=$3 seconds=$4 max_len=${5:-0} dict=${6:-}
extra=()
[ "$max_len" -gt 0 ] && extra+=(-max_len="$max_len")
[ -n "$dict" ] && extra+=(-dict="$dict")
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp -r "$corpus"/. "$work/corpus/" 2>/dev/null || true
exec "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${extra[@]}" "$work/corpus"
