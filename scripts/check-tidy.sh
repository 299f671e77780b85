#!/usr/bin/env bash
# Runs clang-tidy-14 over the project's C++ sources; fails on any finding.
# - tools/, tests/, bench/, fuzz/ and examples/ with .clang-tidy (the name
#   scheme and a few bug-finding checks), as the native preset compiles them;
# - the plug-in (hostbridge/, hj212/, driver/, compat/) with .clang-tidy-plugin
#   (bug-finding families, no names), as the cxx11 preset compiles it: C++11
#   is what the plug-in ships as, and what the checks must judge.
# Configures each preset first when its compile_commands.json is missing, and
# builds what is checked, so that generated sources and headers exist.
# Arguments: source paths to check (default: all of them).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}

# build_for PRESET [TARGET]: configures when needed, then builds.
build_for() {
  local preset=$1 target=${2:-}
  if [ ! -f "$root/build/$preset/compile_commands.json" ]; then
    cmake --preset "$preset" >/dev/null || { echo "check-tidy: configuring the $preset preset failed" >&2; return 1; }
  fi
  cmake --build --preset "$preset" -j "$jobs" ${target:+--target "$target"} >/dev/null ||
    { echo "check-tidy: building the $preset preset failed" >&2; return 1; }
}

# list_sources BUILD FOLDERS [WANTED...]: the translation units of the folders
# (comma-separated), as the build lists them.
list_sources() {
  python3 - "$1/compile_commands.json" "$root" "$2" "${@:3}" <<'PY'
import json, os, sys
commands, root, folders, wanted = sys.argv[1], sys.argv[2], tuple(sys.argv[3].split(",")), sys.argv[4:]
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
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
checked=0

# run_tidy BUILD FILE... (with TIDY_ARGS): appends the output to $log. A
# finding fails clang-tidy too; a failure without one is reported at the end.
run_tidy() {
  local build=$1
  shift
  printf '%s\n' "$@" | xargs -P "$jobs" -n 4 clang-tidy-14 -p "$build" --quiet "${TIDY_ARGS[@]}" >>"$log" 2>/dev/null ||
    failed=1
  checked=$((checked + $#))
}

build_for native || exit 1
mapfile -t tool_files < <(list_sources "$root/build/native" "tools/,tests/,bench/,fuzz/,examples/" "$@")
if [ ${#tool_files[@]} -gt 0 ]; then
  TIDY_ARGS=()
  run_tidy "$root/build/native" "${tool_files[@]}"
fi

build_for cxx11 vantrel || exit 1
mapfile -t plugin_files < <(list_sources "$root/build/cxx11" "hostbridge/,hj212/,driver/,compat/" "$@")
if [ ${#plugin_files[@]} -gt 0 ]; then
  TIDY_ARGS=(--config-file="$root/.clang-tidy-plugin")
  run_tidy "$root/build/cxx11" "${plugin_files[@]}"
fi

[ "$checked" -gt 0 ] || { echo "check-tidy: no sources to check" >&2; exit 1; }
findings=$(grep -E '^[^ ].*: (warning|error): ' "$log" | sort -u)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "check-tidy: $(wc -l <<<"$findings") findings in $checked sources"
  exit 1
fi
if [ "$failed" -ne 0 ]; then
  cat "$log"
  echo "check-tidy: clang-tidy-14 failed"
  exit 1
fi
echo "check-tidy: $checked sources (${#tool_files[@]} tools and tests, ${#plugin_files[@]} plug-in), no findings"
