#!/usr/bin/env bash
# The plug-in's include rules: every arrow points down. A floor may include
# host/, its own folder and the floors below it, never one above or beside:
#
#   driver/base                     (bottom: shared with the host)
#   hj212/frame <- hj212/link <- hj212/commands     driver/config
#   driver/device                   (the driver object; uses all of the above)
#   driver/exports                  (top)
#
# Nothing in driver/ or hj212/ includes the stand-ins, the tools or the tests.
# And a class keeps its bodies in the folder of its header: a definition
# Name::member( in a source of another folder is refused.
# Usage: check-layering.sh ROOT   (prints every include or body that breaks a rule)
#        check-layering.sh --self-test
set -uo pipefail

# What a file in a folder may include, as path prefixes.
allowed_for() {
  local base="host/ driver/base/"
  case "$1" in
    driver/base) echo "$base" ;;
    hj212/frame) echo "$base hj212/frame/" ;;
    hj212/link) echo "$base hj212/frame/ hj212/link/" ;;
    hj212/commands) echo "$base hj212/frame/ hj212/link/ hj212/commands/" ;;
    driver/config) echo "$base driver/config/" ;;
    driver/device) echo "$base hj212/ driver/config/ driver/device/" ;;
    driver/exports) echo "$base hj212/ driver/config/ driver/device/ driver/exports/" ;;
    *) return 1 ;;
  esac
}

check() {
  local root=$1 bad=0 file dir rules line number target ok prefix
  while IFS= read -r file; do
    dir=$(dirname "$file")
    if ! rules=$(allowed_for "$dir"); then
      echo "$file: not in a floor folder of the plug-in"
      bad=1
      continue
    fi
    while IFS=: read -r number line; do
      target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$line")
      ok=0
      for prefix in $rules; do
        [[ "$target" == "$prefix"* ]] && ok=1
      done
      if [ "$ok" -eq 0 ]; then
        echo "$file:$number: includes \"$target\", which is not below $dir"
        bad=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$root/$file")
  done < <(cd "$root" && find driver hj212 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  return $bad
}

# Where each class of driver/ and hj212/ with bodies in a source is declared.
check_bodies() {
  local root=$1 bad=0 file number name decl
  while IFS=: read -r file number name; do
    decl=$(cd "$root" && grep -rlE --include='*.h' "^[[:space:]]*(class|struct)[[:space:]]+$name\b[^;]*$" driver hj212 | head -n 1)
    [ -n "$decl" ] || continue  # a namespace, not a class
    if [ "$(dirname "$decl")" != "$(dirname "$file")" ]; then
      echo "$file:$number: a body of $name, which $decl declares"
      bad=1
    fi
  done < <(cd "$root" && grep -rnoE --include='*.cpp' '^[A-Za-z][^;(]*\b[A-Za-z_][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*\(' driver hj212 |
    sed -E 's/^([^:]+):([0-9]+):.*\b([A-Za-z_][A-Za-z0-9_]*)::~?[A-Za-z_][A-Za-z0-9_]*\($/\1:\2:\3/')
  return $bad
}

check_all() {
  local rc=0
  check "$1" || rc=1
  check_bodies "$1" || rc=1
  return $rc
}

self_test() {
  local tmp
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  mkdir -p "$tmp/driver/base" "$tmp/driver/device" "$tmp/hj212/link"
  printf '#include "host/IDevRtdbCtrl.h"\n' >"$tmp/driver/base/A.h"
  printf '#include "driver/base/A.h"\n#include "hj212/frame/Crc.h"\n' >"$tmp/hj212/link/B.cpp"
  printf '#include "hj212/link/B.h"\n#include <string>\n' >"$tmp/driver/device/C.cpp"
  printf 'class Link final : public Base {\n    int f();\n};\nstruct Other;\n' >"$tmp/hj212/link/B.h"
  printf 'int Link::f() { return 0; }\nstd::size_t HJ::g() { return 0; }\n' >>"$tmp/hj212/link/B.cpp"
  if ! check_all "$tmp" >/dev/null; then
    echo "self-test: a tree whose arrows all point down was refused"
    return 1
  fi
  local planted=(
    'driver/base/A.h|#include "driver/device/DevCtrl.h"'
    'hj212/link/B.cpp|  #  include "hj212/commands/Hj212System.h"'
    'hj212/link/B.cpp|#include "driver/config/DevBas.h"'
    'driver/device/C.cpp|#include "standin/rtdb/InMemoryRtdb.h"'
    'driver/Loose.h|#include "host/DataType.h"'
    'driver/device/C.cpp|int Link::g(int x) {'
    'driver/device/C.cpp|std::string Link::~Link() {'
  )
  local entry file text
  for entry in "${planted[@]}"; do
    file=${entry%%|*}
    text=${entry#*|}
    cp -r "$tmp" "$tmp.case"
    echo "$text" >>"$tmp.case/$file"
    if check_all "$tmp.case" >/dev/null; then
      echo "self-test: $file with '$text' passed the check"
      rm -rf "$tmp.case"
      return 1
    fi
    rm -rf "$tmp.case"
  done
  echo "self-test: every planted upward include and misplaced body was found"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
else
  check_all "${1:?usage: check-layering.sh ROOT | --self-test}" && echo "include and body rules hold"
fi
