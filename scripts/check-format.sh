#!/usr/bin/env bash
# Checks that the project's own C++ sources are formatted as .clang-format
# says (clang-format-14, which install-deps.sh installs). --fix formats them
# in place instead.
# Every C++ file of the tree is checked, whatever folder it is in: the files
# git tracks in a checkout, else every one outside the build and dependency
# folders; a new folder cannot fall outside the check.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked files and new ones not yet added, less the ignored (build/, .deps/).
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
    '*.h' '*.hpp' '*.cpp' '*.cc' | while read -r f; do [ -f "$f" ] && echo "$f"; done | sort)
else
  mapfile -t files < <(find . \( -path ./build -o -path ./.deps -o -path ./out -o -path ./.git \) -prune -o \
    -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print | sed 's|^\./||' | sort)
fi
if [ "${#files[@]}" -eq 0 ]; then
  echo "check-format.sh: no C++ files found under $root" >&2
  exit 1
fi
if [ "${1:-}" = "--fix" ]; then
  clang-format-14 -i "${files[@]}"
else
  clang-format-14 --dry-run -Werror "${files[@]}"
fi
