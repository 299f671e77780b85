#!/usr/bin/env bash
# Runs one libFuzzer target for a while on a copy of its corpus.
# Arguments: fuzzer, committed corpus folder, work folder, seconds, the
# longest input (optional; 0 or none: libFuzzer's guess from the corpus), a
# dictionary (optional) and the number of workers (optional, default 1).
# Several workers are libFuzzer's own -jobs: as many fuzzer processes at once
# on the one work corpus, each taking up what the others find. Each writes
# fuzz-N.log in the work folder, which libFuzzer also copies to standard
# error when the worker ends; scripts/fuzz.sh reads its figures from there.
set -euo pipefail
fuzzer=$(realpath "$1") corpus=$2 work=$(realpath -m "$3") seconds=$4 max_len=${5:-0} dict=${6:-} workers=${7:-1}
case $workers in '' | *[!0-9]* | 0) echo "run-fuzzer: workers must be a positive number" >&2; exit 2 ;; esac
# Allocation and free stacks two frames deep: recording full ones on every
# malloc was a fifth to a third of the time of the allocation-heavy targets.
# A finding's report still has the full stack of the bad access; replaying
# the saved input with ASAN_OPTIONS=malloc_context_size=30 gives the rest.
case ${ASAN_OPTIONS:-} in
  *malloc_context_size=*) ;;
  *) export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}malloc_context_size=2" ;;
esac
extra=()
[ "$max_len" -gt 0 ] && extra+=(-max_len="$max_len")
[ -n "$dict" ] && extra+=(-dict="$(realpath "$dict")")
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp -r "$corpus"/. "$work/corpus/" 2>/dev/null || true
run=("$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=10
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${extra[@]}")
if [ "$workers" -gt 1 ]; then
  cd "$work"
  run+=(-jobs="$workers" -workers="$workers")
fi
exec "${run[@]}" "$work/corpus"
