#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS each (default 60) on a copy of its
# committed corpus, and prints per target the workers, the runs (of all its
# workers), runs per second (of wall time, and of the CPU time the target
# got, which is the fairer figure on a shared machine), the coverage
# (libFuzzer's "cov": code edges reached) and the findings (inputs saved as
# crash, leak, timeout or out-of-memory). Builds the fuzz preset first.
#
# Each target runs as many fuzzer processes at once as its build gives it
# (<name>_workers in fuzz/targets/*.cmake): the slow targets get several, so
# that when all run at once, which is the default, the kernel's even share
# per process gives each target the CPU it needs for its runs in the same
# time. FUZZ_CORES=N runs at most N processes at once instead (targets wait
# their turn, so the run takes longer); FUZZ_WORKERS=1 gives every target
# one process. A release gives every target an hour:
# FUZZ_SANITIZE=undefined scripts/fuzz.sh 3600 (docs/robustness.md).
# FUZZ_SANITIZE picks the sanitizers (default address,undefined, the fuzz
# preset's); another choice builds in its own folder (undefined: without
# ASan, in build/fuzz-undefined, two to four times the runs of the
# allocation-heavy targets). Exit status 1 when anything was found.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-60}
cores=$(nproc 2>/dev/null || echo 1)
budget=${FUZZ_CORES:-all}
most_workers=${FUZZ_WORKERS:-0}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac
case $budget in all) ;; '' | *[!0-9]* | 0) echo "fuzz: FUZZ_CORES must be a positive number" >&2; exit 2 ;; esac
case $most_workers in '' | *[!0-9]*) echo "fuzz: FUZZ_WORKERS must be a number" >&2; exit 2 ;; esac
[ -z "${FUZZ_JOBS:-}" ] || { echo "fuzz: FUZZ_JOBS is gone: FUZZ_CORES sets the processes at once" >&2; exit 2; }
[ "$seconds" -gt 0 ] || { echo "usage: $0 [SECONDS] (at least 1)" >&2; exit 2; }

"$root/scripts/install-deps.sh" || exit 1
sanitize=${FUZZ_SANITIZE:-address,undefined}
case $sanitize in '' | *[!a-z,]*) echo "fuzz: FUZZ_SANITIZE is a comma list of sanitizers" >&2; exit 2 ;; esac
# build_fuzz FOLDER [CMAKE OPTIONS...]: the fuzz preset, built in FOLDER.
build_fuzz() {
  local folder=$1
  shift
  { cmake --preset fuzz -B "$folder" "$@" && cmake --build "$folder" -j 8; } >build-fuzz.log 2>&1 || {
    tail -n 40 build-fuzz.log; echo "fuzz: build failed (build-fuzz.log)" >&2; exit 1; }
  rm -f build-fuzz.log
}
build=build/fuzz
if [ "$sanitize" = address,undefined ]; then
  build_fuzz "$build"
else
  build=build/fuzz-${sanitize//,/-}
  build_fuzz "$build" -DVANTREL_SANITIZE="$sanitize"
fi
list=$build/fuzz/fuzz-targets.txt
[ -s "$list" ] || { echo "fuzz: no targets in $list" >&2; exit 1; }
# The processes a target gets: its own count, at most FUZZ_WORKERS.
workers_for() {
  local w=${1:-1}
  [ "$most_workers" -gt 0 ] && [ "$w" -gt "$most_workers" ] && w=$most_workers
  echo "$w"
}
if [ "$budget" = all ]; then
  budget=0
  while read -r _ _ _ _ _ workers; do budget=$((budget + $(workers_for "$workers"))); done <"$list"
fi
runs_dir=$build/fuzz-runs
# Leaks are findings; an allocation past the limit is one too, not a null.
asan_options=detect_leaks=1:allocator_may_return_null=0
rm -rf "$runs_dir"
mkdir -p "$runs_dir"

echo "fuzz: every target for $seconds s, $budget fuzzer processes at a time on $cores cores, sanitizers $sanitize; logs in $runs_dir"
declare -A workers_of  # running target's pid -> its workers
busy=0
while read -r name binary corpus max_len dict workers; do
  workers=$(workers_for "$workers")
  [ "$workers" -gt "$budget" ] && workers=$budget
  while [ "$busy" -gt 0 ] && [ $((busy + workers)) -gt "$budget" ]; do
    wait -n -p ended
    busy=$((busy - ${workers_of[$ended]}))
    unset "workers_of[$ended]"
  done
  echo "$workers" >"$runs_dir/$name.workers"
  ASAN_OPTIONS=$asan_options /usr/bin/time -f 'cpu-seconds: %U %S' -o "$runs_dir/$name.cpu" \
    fuzz/run-fuzzer.sh "$binary" "$corpus" "$runs_dir/$name" "$seconds" "$max_len" "$dict" "$workers" \
    >"$runs_dir/$name.log" 2>&1 &
  workers_of[$!]=$workers
  busy=$((busy + workers))
done <"$list"
wait

found=0
printf '%-22s %7s %12s %10s %12s %10s %9s\n' target workers runs runs/s runs/cpu-s coverage findings
while read -r name _; do
  # One process logs to the target's log; several log one file each in the
  # work folder. The target's figures are the sum of its processes', and
  # the most edges any reached (each takes up the others' finds).
  logs=("$runs_dir/$name.log")
  compgen -G "$runs_dir/$name/fuzz-*.log" >/dev/null && logs=("$runs_dir/$name"/fuzz-*.log)
  read -r runs rate < <(awk '/^stat::number_of_executed_units:/ {n += $2; seen = 1}
    /^stat::average_exec_per_sec:/ {r += $2} END {if (seen) print n, r}' "${logs[@]}")
  cov=$(cat "${logs[@]}" | grep -oE 'cov: [0-9]+' | cut -d' ' -f2 | sort -n | tail -n 1)
  workers=$(cat "$runs_dir/$name.workers" 2>/dev/null)
  findings=$(find "$runs_dir/$name/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) 2>/dev/null | wc -l)
  cpu=$(awk '/^cpu-seconds:/ {print $2 + $3}' "$runs_dir/$name.cpu" 2>/dev/null)
  per_cpu=$(awk -v r="${runs:-0}" -v c="${cpu:-0}" 'BEGIN {if (c > 0) printf "%d", r / c; else print "?"}')
  printf '%-22s %7s %12s %10s %12s %10s %9s\n' "$name" "${workers:-?}" "${runs:-?}" "${rate:-?}" "$per_cpu" "${cov:-?}" "$findings"
  [ "$findings" -eq 0 ] && [ -n "$runs" ] || found=1
done <"$list"

# A run without ASan cannot see an overflow that does not crash or a use
# after free. Every input it kept goes once through the ASan+UBSan build.
if [[ $sanitize != *address* ]]; then
  echo "fuzz: every kept input again under ASan+UBSan (build/fuzz)"
  build_fuzz build/fuzz
  while read -r name _; do
    log=$runs_dir/$name.asan-replay.log
    if ASAN_OPTIONS=$asan_options "build/fuzz/fuzz/${name}_replay" "$runs_dir/$name/corpus" >"$log" 2>&1; then
      printf '%-22s %s\n' "$name" "$(tail -n 1 "$log")"
    else
      printf '%-22s %s\n' "$name" "failed under ASan+UBSan: see $log"
      found=1
    fi
  done <"$list"
fi
[ "$found" -eq 0 ] || echo "fuzz: findings or failed runs; see $runs_dir/*.log and the artifacts folders" >&2
exit "$found"
