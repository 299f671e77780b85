#!/usr/bin/env bash
# Checks that the project's own C++ sources are formatted as .clang-format
# says (clang-format-14, which install-deps.sh installs). --fix formats them
# in place instead.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

mapfile -t files < <(find driver hj212 compat host standin tools tests fuzz bench examples -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) | sort)
if [ "${1:-}" = "--fix" ]; then
  clang-format-14 -i "${files[@]}"
else
  clang-format-14 --dry-run -Werror "${files[@]}"
fi
