#!/usr/bin/env bash
# Line and branch coverage of the plug-in's folders from the native test
# suite. Builds its own tree (build/coverage, Debug with --coverage; the other
# build trees are left alone), runs the tests, and prints one row per folder
# and the total. A figure to watch, not a gate: failing tests are reported
# but the figure is printed all the same.
#
#   scripts/coverage.sh            build, test, report
#   JOBS=8 scripts/coverage.sh     parallel build and test jobs (default 4)
#   scripts/coverage.sh --report   report on the last run's data only
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${JOBS:-4}
dir=build/coverage
mkdir -p build
# The plug-in's folders; those that do not exist in this tree are skipped.
folders=(hostbridge driver hj212 compat)

command -v gcovr >/dev/null || { echo "coverage: gcovr missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

if [ "${1:-}" != "--report" ]; then
  # The symbol checks look at what the plug-in imports, and the counters add
  # imports of their own: those tests say nothing about this build.
  { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=--coverage \
      -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage -DCMAKE_MODULE_LINKER_FLAGS=--coverage \
      -DVANTREL_BENCH=OFF -DVANTREL_WERROR=OFF &&
    cmake --build "$dir" -j "$jobs"; } >"$dir.log" 2>&1 || {
    tail -n 30 "$dir.log"; echo "coverage: build failed ($dir.log)" >&2; exit 1; }
  find "$dir" -name '*.gcda' -delete
  if ! (cd "$dir" && ctest -j "$jobs" --output-on-failure -E '^plugin_(imports|exports)$' >"$root/$dir-tests.log" 2>&1); then
    echo "coverage: some tests failed under the coverage build:" >&2
    grep -E '^\s+[0-9]+ - ' "$dir-tests.log" >&2 || tail -n 5 "$dir-tests.log" >&2
  fi
  grep -E 'tests passed' "$dir-tests.log" || true
fi

filters=()
for f in "${folders[@]}"; do
  [ -d "$f" ] && filters+=(--filter "$f/")
done
# Notes files whose object is gone (sources moved or removed since an
# earlier run, CMake's compiler probe) describe no code of this build; ninja
# first drops the objects no rule makes any more.
ninja -C "$dir" -t cleandead >/dev/null
find "$dir" -name '*.gcno' -print0 | while IFS= read -r -d '' notes; do
  [ -e "${notes%.gcno}.o" ] || rm -f "$notes" "${notes%.gcno}.gcda"
done
summary=$dir/coverage-summary.json
# Throw branches are the compiler's exception edges of every call (the
# driver catches everything at its host interface), not decisions in the
# code; they are left out of the branch figure.
gcovr -r "$root" --object-directory "$dir" "${filters[@]}" --exclude-throw-branches \
  --json-summary "$summary" -j "$jobs" >/dev/null || { echo "coverage: gcovr failed" >&2; exit 1; }

python3 - "$summary" "${folders[@]}" <<'EOF'
import json, sys

files = json.load(open(sys.argv[1]))["files"]
folders = [f for f in sys.argv[2:]]


def folder_of(path):
    # The longest listed folder the file lies in.
    best = None
    for f in folders:
        if path.startswith(f + "/") and (best is None or len(f) > len(best)):
            best = f
    return best


rows = {}
for entry in files:
    f = folder_of(entry["filename"])
    if f is None:
        continue
    r = rows.setdefault(f, [0, 0, 0, 0, 0])
    r[0] += 1
    r[1] += entry["line_covered"]
    r[2] += entry["line_total"]
    r[3] += entry["branch_covered"]
    r[4] += entry["branch_total"]


def pct(a, b):
    return "%5.1f%%" % (100.0 * a / b) if b else "    -"


print("%-12s %5s %18s %18s" % ("folder", "files", "lines", "branches"))
total = [0, 0, 0, 0, 0]
for f in folders:
    if f not in rows:
        continue
    r = rows[f]
    total = [t + x for t, x in zip(total, r)]
    print("%-12s %5d %6s %5d/%-6d %6s %5d/%-6d" % (f, r[0], pct(r[1], r[2]), r[1], r[2], pct(r[3], r[4]), r[3], r[4]))
print("%-12s %5d %6s %5d/%-6d %6s %5d/%-6d" % ("total", total[0], pct(total[1], total[2]), total[1], total[2],
                                               pct(total[3], total[4]), total[3], total[4]))
EOF
