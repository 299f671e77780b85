#!/usr/bin/env bash
# Builds every configuration and runs every test: native, the plug-in's
# sources as C++11 (with the plug-in's own tests), AddressSanitizer +
# UndefinedBehaviorSanitizer, ThreadSanitizer, the libFuzzer targets (a short
# run each), and both ARM targets under qemu-user on models of the panels'
# processors; then the ARM variants for other panels: ARMv5 and ARMv7 with
# the old C++ string ABI, ARMv7 for an armel userland (softfp: the plug-in
# side only), and ARMv7 built the SDK way (a compiler prefix and a sysroot). First it checks that the sources are
# formatted and that clang-tidy finds nothing in the tools, the tests and the plug-in. Installs what is missing first.
# Arguments: a subset of presets (default: all).
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/install-deps.sh" || { echo "test-all: installing dependencies failed" >&2; exit 1; }

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native cxx11 asan tsan fuzz armv5 armv7 armv5-oldabi armv7-oldabi armv7-softfp armv7-sdk)
# JOBS caps the parallel builds and tests on a shared machine.
jobs=${JOBS:-$(nproc)}

passed=0
failed=0
broken=()
# One summary row per configuration: name, passed, failed, seconds.
rows=()
started=$SECONDS

# Minutes and seconds since the start, for the progress lines.
elapsed() {
  local s=$((SECONDS - started))
  printf '%d:%02d' $((s / 60)) $((s % 60))
}

# A check over the sources counts as one test: NAME, what the log's findings
# look like, the hint shown when it fails, the command.
source_check() {
  local name=$1 findings=$2 hint=$3
  shift 3
  local t0=$SECONDS
  if "$@" >"build/$name.log" 2>&1; then
    passed=$((passed + 1))
    rows+=("$name 1 0 $((SECONDS - t0))")
  else
    rows+=("$name 0 1 $((SECONDS - t0))")
    grep -E "$findings" "build/$name.log" | head -n 40
    echo "=== $name: FAILED ($hint)"
    broken+=("$name")
    failed=$((failed + 1))
  fi
  rm -f "build/$name.log"
}

mkdir -p build
# One style for every hand: the sources as .clang-format formats them.
echo "=== format: clang-format-14 --dry-run -Werror"
source_check format 'error:' "./scripts/check-format.sh --fix formats the sources" "$root/scripts/check-format.sh"
# One name scheme and a few bug-finding checks over the tools and tests
# (.clang-tidy, on the native build), the bug-finding families over the
# plug-in (.clang-tidy-plugin, on the cxx11 build).
echo "=== tidy: clang-tidy-14 (.clang-tidy, .clang-tidy-plugin)"
source_check tidy '(warning|error):|check-tidy:' "scripts/check-tidy.sh lists the findings" \
  env JOBS="$jobs" "$root/scripts/check-tidy.sh"
index=0
for preset in "${presets[@]}"; do
  index=$((index + 1))
  t0=$SECONDS
  echo "=== [$index/${#presets[@]}] $preset: configure and build (at $(elapsed))"
  mkdir -p build
  if ! cmake --preset "$preset" >"build/$preset-build.log" 2>&1; then
    tail -n 60 "build/$preset-build.log"
    echo "=== $preset: CONFIGURE FAILED"
    broken+=("$preset")
    failed=$((failed + 1))
    rows+=("$preset 0 1 $((SECONDS - t0))")
    continue
  fi
  if ! cmake --build --preset "$preset" -j "$jobs" >>"build/$preset-build.log" 2>&1; then
    tail -n 60 "build/$preset-build.log"
    echo "=== $preset: BUILD FAILED"
    broken+=("$preset")
    failed=$((failed + 1))
    rows+=("$preset 0 1 $((SECONDS - t0))")
    continue
  fi
  rm -f "build/$preset-build.log"
  echo "=== [$index/${#presets[@]}] $preset: test (at $(elapsed))"
  log="build/$preset/last-test.log"
  ctest --preset "$preset" -j "$jobs" >"$log" 2>&1 || true
  grep -E "tests passed|tests failed|\*\*\*" "$log" || true
  # The output of every failing test, for the record.
  if grep -q '\*\*\*' "$log"; then
    awk '/\*\*\*(Failed|Timeout|Exception)/ {n = 80} n > 0 {print; n--}' "$log"
  fi
  summary=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    tail -n 40 "$log"
    broken+=("$preset")
    failed=$((failed + 1))
    rows+=("$preset 0 1 $((SECONDS - t0))")
  else
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    [ "$bad" -eq 0 ] || broken+=("$preset")
    rows+=("$preset $((total - bad)) $bad $((SECONDS - t0))")
  fi
done

echo
printf '%-14s %8s %8s %8s\n' configuration passed failed seconds
for row in "${rows[@]}"; do
  # shellcheck disable=SC2086  # a row is four words
  printf '%-14s %8s %8s %8s\n' $row
done

[ ${#broken[@]} -eq 0 ] || echo "failing configurations: ${broken[*]}"
echo "all: $passed passed, $failed failed, in $(elapsed)"
[ "$failed" -eq 0 ]
