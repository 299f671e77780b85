#!/usr/bin/env bash
# The shipped acceptance profiles (examples/acceptance/*.json) against their
# example stations at the stations' own time scale (MinuteSeconds 60, as in
# service), each station in its stand-in host on loopback. A profile that
# requires the hour items waits for the station's first hour: a run takes up
# to about 70 minutes of wall time. The runs go side by side, each on its own
# port; when one ends, its verdict (exit code) and wall time are printed, and
# its report folder is kept under the work folder. Not run in CI.
#
#   scripts/acceptance-real-time.sh [--work DIR] [--quick] [PROFILE...]
#
# PROFILE: wastewater, fluegas, surfacewater (default: all three). --quick
# runs the profiles' quick time scale with the stations set to MinuteSeconds
# 1, in about two minutes. VANTREL_BUILD_DIR names another build folder
# (default build/native, built beforehand).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

work=""
quick=0
profiles=()
while [ $# -gt 0 ]; do
  case "$1" in
    --work) work=${2:?--work needs a folder}; shift 2 ;;
    --quick) quick=1; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    wastewater|fluegas|surfacewater) profiles+=("$1"); shift ;;
    *) echo "acceptance-real-time: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ ${#profiles[@]} -gt 0 ] || profiles=(wastewater fluegas surfacewater)

bin=${VANTREL_BUILD_DIR:-$root/build/native}
platform="$bin/tools/platform/hj212-platform"
plugin="$bin/driver/libvantrel_native.so.1"
# The host's folder may move; its program keeps its name.
host=$(find "$bin/tools" -name vantrel-host -type f -perm -u+x 2>/dev/null | head -n 1)
for f in "$platform" "$plugin" "$host"; do
  [ -n "$f" ] && [ -f "$f" ] || { echo "acceptance-real-time: ${f:-vantrel-host} is missing (build first)" >&2; exit 1; }
done
[ -n "$work" ] || work=$(mktemp -d "${TMPDIR:-/tmp}/acceptance-real-time.XXXXXX")
mkdir -p "$work"

pids=()
finish() {
  # Only the processes started here, by their ids.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap finish EXIT INT TERM

minute_seconds=60
quick_option=()
if [ "$quick" -eq 1 ]; then
  minute_seconds=1
  quick_option=(--quick)
fi

# One profile: the platform on a free port, then the station pointed at it.
run_one() {
  local name=$1 dir="$work/$1"
  mkdir -p "$dir"
  local start
  start=$(date +%s)
  "$platform" acceptance --profile "$root/examples/acceptance/$name.json" --report "$dir/report" --port 0 \
    --duration 120 --json "${quick_option[@]}" >"$dir/platform.jsonl" 2>"$dir/platform.err" &
  local platform_pid=$! host_pid=""
  # Ended with the run (by their ids) when the script is stopped.
  trap 'kill $platform_pid $host_pid 2>/dev/null; exit 143' TERM INT
  local port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/.*"event":"listening".*"port":\([0-9]*\).*/\1/p' "$dir/platform.jsonl" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "$name: the platform did not listen (see $dir/platform.err)"
    kill "$platform_pid" 2>/dev/null || true
    return 1
  fi
  python3 - "$root/examples/$name.json" "$dir/project.json" "$plugin" "$port" "$root/examples/$name.lua" \
    "$minute_seconds" <<'EOF'
import json, sys
source, target, plugin, port, script, minute_seconds = sys.argv[1:]
with open(source, encoding="utf-8") as f:
    project = json.load(f)
project["plugin"] = plugin
project["link"] = {"host": "127.0.0.1", "port": int(port)}
project["script"] = script
for v in project["variables"]:
    if v["name"] == "MinuteSeconds":
        v["value"] = int(minute_seconds)
with open(target, "w", encoding="utf-8") as f:
    json.dump(project, f, ensure_ascii=False)
EOF
  # The host outlives the run, which ends by closing the link for good.
  "$host" --project "$dir/project.json" --plugin "$plugin" --json --duration 86400 >"$dir/host.jsonl" \
    2>"$dir/host.err" &
  host_pid=$!
  local rc=0
  wait "$platform_pid" || rc=$?
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  local took=$(($(date +%s) - start))
  local verdict="not accepted"
  [ "$rc" -eq 0 ] && verdict="accepted"
  local decided
  decided=$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); print(" ".join(r.get("decided_by", [])))' \
    "$dir/report/report.json" 2>/dev/null || true)
  printf '%s: %s (exit %d) in %dm%02ds%s; report in %s\n' "$name" "$verdict" "$rc" $((took / 60)) $((took % 60)) \
    "${decided:+, decided by: $decided}" "$dir/report"
  return "$rc"
}

echo "acceptance-real-time: ${profiles[*]} at MinuteSeconds $minute_seconds, started $(date -u +%H:%M:%S) UTC; work in $work"
for name in "${profiles[@]}"; do
  run_one "$name" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
pids=()
exit "$failed"
