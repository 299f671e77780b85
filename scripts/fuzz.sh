#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS each (default 60) on a copy of its
# committed corpus, and prints per target the runs, runs per second (of wall
# time, and of the CPU time the target got, which is the fairer figure on a
# shared machine), the coverage (libFuzzer's "cov": code edges reached) and
# the findings (inputs saved as crash, leak, timeout or out-of-memory). Builds the fuzz preset
# first. FUZZ_JOBS targets run at once (default 4). A release gives every
# target an hour: scripts/fuzz.sh 3600. Exit status 1 when anything was found.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-60}
jobs=${FUZZ_JOBS:-4}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac
[ "$seconds" -gt 0 ] || { echo "usage: $0 [SECONDS] (at least 1)" >&2; exit 2; }

"$root/scripts/install-deps.sh" || exit 1
{ cmake --preset fuzz && cmake --build --preset fuzz -j 8; } >build-fuzz.log 2>&1 || {
  tail -n 40 build-fuzz.log; echo "fuzz: build failed (build-fuzz.log)" >&2; exit 1; }
rm -f build-fuzz.log
list=build/fuzz/fuzz/fuzz-targets.txt
[ -s "$list" ] || { echo "fuzz: no targets in $list" >&2; exit 1; }
runs_dir=build/fuzz/fuzz-runs
rm -rf "$runs_dir"
mkdir -p "$runs_dir"

echo "fuzz: every target for $seconds s, $jobs at a time; logs in $runs_dir"
while read -r name binary corpus max_len dict; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 /usr/bin/time -f 'cpu-seconds: %U %S' -o "$runs_dir/$name.cpu" \
    fuzz/run-fuzzer.sh "$binary" "$corpus" "$runs_dir/$name" "$seconds" "$max_len" "$dict" >"$runs_dir/$name.log" 2>&1 &
done <"$list"
wait

found=0
printf '%-20s %12s %10s %12s %10s %9s\n' target runs runs/s runs/cpu-s coverage findings
while read -r name _; do
  log=$runs_dir/$name.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | cut -d' ' -f2)
  findings=$(find "$runs_dir/$name/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) 2>/dev/null | wc -l)
  cpu=$(awk '/^cpu-seconds:/ {print $2 + $3}' "$runs_dir/$name.cpu" 2>/dev/null)
  per_cpu=$(awk -v r="${runs:-0}" -v c="${cpu:-0}" 'BEGIN {if (c > 0) printf "%d", r / c; else print "?"}')
  printf '%-20s %12s %10s %12s %10s %9s\n' "$name" "${runs:-?}" "${rate:-?}" "$per_cpu" "${cov:-?}" "$findings"
  [ "$findings" -eq 0 ] && [ -n "$runs" ] || found=1
done <"$list"
[ "$found" -eq 0 ] || echo "fuzz: findings or failed runs; see $runs_dir/*.log and the artifacts folders" >&2
exit "$found"
