#!/usr/bin/env bash
# run-fuzzer.sh with two workers: both run on the one work corpus and each
# leaves a log with its final figures in the work folder, which is where
# scripts/fuzz.sh reads and sums them. Arguments: fuzzer, corpus, work folder.
set -euo pipefail
fuzzer=$1 corpus=$2 work=$3
mkdir -p "$(dirname "$work")"
"$(dirname "${BASH_SOURCE[0]}")/run-fuzzer.sh" "$fuzzer" "$corpus" "$work" 3 0 "" 2 >"$work.log" 2>&1 || {
  tail -n 30 "$work.log"; echo "the two-worker run failed"; exit 1; }
logs=("$work"/fuzz-*.log)
[ "${#logs[@]}" -eq 2 ] || { echo "expected 2 worker logs in $work, found: ${logs[*]}"; exit 1; }
for log in "${logs[@]}"; do
  grep -q '^stat::number_of_executed_units: *[1-9]' "$log" || { echo "no final figures in $log"; tail -n 20 "$log"; exit 1; }
done
echo "2 workers ran and reported"
