#!/usr/bin/env bash
# Runs clang-tidy-14 (.clang-tidy: the name scheme and a few bug-finding
# checks) over the C++ sources of tools/, tests/, bench/, fuzz/ and examples/
# as the native preset compiles them; fails on any finding. Configures the
# native preset first when its compile_commands.json is missing, and builds
# it so that generated sources and headers exist.
# Arguments: source paths to check (default: all of them).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build="$root/build/native"
jobs=${JOBS:-$(nproc)}

if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset native >/dev/null || { echo "check-tidy: configuring the native preset failed" >&2; exit 1; }
fi
cmake --build --preset native -j "$jobs" >/dev/null || { echo "check-tidy: building the native preset failed" >&2; exit 1; }

# The translation units of the checked folders, as the build lists them.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" "$@" <<'PY'
import json, os, sys
commands, root, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
folders = ("tools/", "tests/", "bench/", "fuzz/", "examples/")
seen = set()
for entry in json.load(open(commands)):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if not path.startswith(folders) or not path.endswith(".cpp") or path in seen:
        continue
    if wanted and not any(path == w or path.startswith(w.rstrip("/") + "/") for w in wanted):
        continue
    seen.add(path)
    print(path)
PY
)
[ ${#files[@]} -gt 0 ] || { echo "check-tidy: no sources to check" >&2; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 4 clang-tidy-14 -p "$build" --quiet >"$log" 2>/dev/null
status=$?
findings=$(grep -E '^[^ ].*: (warning|error): ' "$log" | sort -u)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "check-tidy: $(wc -l <<<"$findings") findings in ${#files[@]} sources"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "check-tidy: clang-tidy-14 failed"
  exit 1
fi
echo "check-tidy: ${#files[@]} sources, no findings"
