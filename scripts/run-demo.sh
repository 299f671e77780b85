#!/usr/bin/env bash
# The demo: installs what is missing, builds the native preset, starts the
# HJ 212 platform simulator on a free loopback port and the stand-in host
# with the wastewater station (examples/wastewater.json and its Lua script)
# pointed at it, and shows the dialogue from both sides: the station's
# uploads and the platform's data replies, the platform's requests
# (examples/demo-requests.txt) answered with 9011, data and 9012, a history
# answer in packets put back together, and a request with a wrong password
# refused. The platform keeps the runs in build/native/demo.db (a week, at
# most 100000 frames) and serves its web view on loopback; the address to
# open is printed. The station's variable changes come as one summary line
# every 5 s (--vars shows each). The station runs for the duration (default
# 30 s); in a terminal the platform and its page then stay up until Ctrl-C,
# otherwise (CI, a pipe) the demo ends there. No process is left behind.
#
#   scripts/run-demo.sh [--duration SECONDS] [--web-port PORT] [--vars] [--no-build]
#
# HJ212_PLATFORM may name another platform binary with the same options;
# VANTREL_BUILD_DIR another build folder (with --no-build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

duration=30
build=1
web_port=0
vars=0
while [ $# -gt 0 ]; do
  case "$1" in
    --duration) duration=${2:?--duration needs seconds}; shift 2 ;;
    --web-port) web_port=${2:?--web-port needs a port}; shift 2 ;;
    --no-build) build=0; shift ;;
    --vars) vars=1; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "run-demo: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ "$duration" =~ ^[0-9]+$ ]] && [ "$duration" -gt 0 ] || { echo "run-demo: --duration takes whole seconds" >&2; exit 2; }
[[ "$web_port" =~ ^[0-9]+$ ]] && [ "$web_port" -le 65535 ] || { echo "run-demo: --web-port takes a port number" >&2; exit 2; }

if [ "$build" -eq 1 ]; then
  "$root/scripts/install-deps.sh"
  # The three programs the demo runs, not the whole tree (the tests and
  # benchmarks are some 300 targets more): a first build takes a few minutes
  # on a laptop, later ones seconds.
  echo "run-demo: building the plug-in, the host and the platform (the first build takes a few minutes)"
  build_started=$SECONDS
  cmake --preset native >/dev/null
  cmake --build --preset native --target vantrel vantrel-host hj212-platform
  echo "run-demo: built in $((SECONDS - build_started)) s"
fi

bin=${VANTREL_BUILD_DIR:-$root/build/native}
host="$bin/tools/hostrt/vantrel-host"
plugin="$bin/driver/libvantrel_native.so.1"
platform=${HJ212_PLATFORM:-$bin/tools/platform/hj212-platform}
for f in "$host" "$plugin" "$platform"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "run-demo: $f is missing (build first)" >&2; exit 1; }
done

work=$(mktemp -d)
url=""
platform_pid=""
host_pid=""
finish() {
  # Only the two processes started here, by their ids; SIGTERM lets both
  # stop cleanly (the host runs CleanupDevice before it exits).
  for pid in $host_pid $platform_pid; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in $host_pid $platform_pid; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT
trap 'echo; echo "run-demo: interrupted"; exit 130' INT TERM

# The platform answers what asks for an answer (--ack) and sends the demo's
# requests one after another, 2 s apart. A build without the store and the
# web view (no SQLite or cpp-httplib) runs the demo without them.
extra=()
if "$platform" --help 2>&1 | grep -- '--web ' >/dev/null; then
  extra=(--web "$web_port" --db "$bin/demo.db" --keep-days 7 --max-rows 100000)
fi
# In a terminal someone may open the page late: the platform stays until
# Ctrl-C. Elsewhere it ends shortly after the station, as a CI run needs.
stay=0
[ -t 0 ] && [ -t 1 ] && stay=1
platform_duration=$((duration + 10))
[ "$stay" -eq 1 ] && platform_duration=0
"$platform" --port 0 --duration "$platform_duration" --ack --request-file "$root/examples/demo-requests.txt" \
  --request-gap 2000 "${extra[@]}" > >(tee "$work/platform.log" | sed -u 's/^/platform | /') 2>&1 &
platform_pid=$!

port=""
for _ in $(seq 1 100); do  # up to 10 s for the first line, "TIME [listen] ADDR:PORT"
  # The log may not exist yet: under pipefail that must not end the script.
  port=$(head -n 1 "$work/platform.log" 2>/dev/null | sed -nE 's/^[0-9:.]* ?\[listen\] .*:([0-9]+).*/\1/p' || true)
  [ -n "$port" ] && break
  kill -0 "$platform_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { echo "run-demo: the platform did not start" >&2; exit 1; }
if [ ${#extra[@]} -gt 0 ]; then
  url=""
  for _ in $(seq 1 50); do  # the web view's line, "TIME [web] open URL", follows the listen line
    url=$(sed -nE 's/^[0-9:.]* ?\[web\] open (http:[^ ]+).*/\1/p' "$work/platform.log" 2>/dev/null | head -n 1 || true)
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] && echo "run-demo: web view: open $url in a browser while the demo runs (store: $bin/demo.db)"
fi

# A station's minute is 60 s; here it is 5 s, so that minute data and a
# history answer come within the run.
python3 - "$root/examples/wastewater.json" "$work/wastewater.json" "$root/examples/wastewater.lua" <<'PY'
import json, sys
project = json.load(open(sys.argv[1], encoding="utf-8"))
project["script"] = sys.argv[3]
for v in project["variables"]:
    if v["name"] == "MinuteSeconds":
        v["value"] = 5
json.dump(project, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
PY
echo "run-demo: wastewater station (examples/wastewater.lua), minutes of 5 s; platform requests from examples/demo-requests.txt"

fold=(--fold-vars 5)
[ "$vars" -eq 1 ] && fold=()
"$host" --project "$work/wastewater.json" --plugin "$plugin" --port "$port" --duration "$duration" "${fold[@]}" \
  > >(tee "$work/host.log" | sed -u 's/^/station  | /') 2>&1 &
host_pid=$!
status=0
wait "$host_pid" || status=$?
host_pid=""

# Every line starts with the time of its event.
frames=$(grep -cE '^[0-9:.]+ \[write\]' "$work/host.log" || true)
received=$(sed -nE 's/^[0-9:.]+ \[chan\] 0 = ([0-9]+)$/\1/p' "$work/host.log" | tail -n 1)
answered=$(grep -cE '^[0-9:.]+ \[exchange\].*: answered' "$work/platform.log" || true)
refused=$(grep -cE '^[0-9:.]+ \[exchange\].*: refused' "$work/platform.log" || true)
echo "run-demo: station sent ${frames:-0} frame(s), received ${received:-0} valid frame(s); platform requests answered ${answered:-0}, refused ${refused:-0}; host exit code $status"
if [ "$stay" -eq 1 ] && kill -0 "$platform_pid" 2>/dev/null; then
  echo "run-demo: the station's run has ended; the platform${url:+ and its web view at $url} stay up: press Ctrl-C to end"
  trap 'echo; echo "run-demo: stopped"; exit "$status"' INT TERM
  wait "$platform_pid" || true
  platform_pid=""
fi
exit "$status"
