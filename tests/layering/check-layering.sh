#!/usr/bin/env bash
# The include rules of the whole tree: every arrow points down. A folder may
# include host/, its own folder and the floors below it, never one above or
# beside:
#
#   hostbridge                      (the plug-in's bottom floor: shared with the host)
#   hj212/frame <- hj212/link <- hj212/commands     driver/config
#   driver/device                   (the driver object; uses all of the above)
#   driver/exports                  (top of the plug-in)
#
#   standin/<library>               (the runtime's libraries: host/ and themselves;
#                                    scriptedlink may use rtdb)
#   tools/common                    (on the plug-in's floors and the stand-ins)
#   tools/hostrt                      (on tools/common; never the platform)
#   tools/platform/dialogue <- net, acceptance, store <- web <- tools/platform (main)
#   tools/platform/monitor          (on tools/common; the store and the web view use it)
#   tools/platform/report           (on the store and monitor)
#   tools/platform/cli              (the command lines: on net, acceptance and
#                                    dialogue; only main above it)
#
# Nothing includes tests/. A forward declaration is an arrow too: a class or
# struct declared ahead in a folder must be defined in a folder it may
# include. And in the plug-in a class keeps its bodies in the folder of its
# header: a definition Name::member( in a source of another folder is refused.
# Usage: check-layering.sh ROOT   (prints every include, declaration or body that breaks a rule)
#        check-layering.sh --self-test
set -uo pipefail

# The folders the check reads, and those whose classes keep their bodies home.
TREE="hostbridge hj212 driver standin tools"
PLUGIN="hostbridge hj212 driver"

# What a file in a folder may include, as path prefixes.
allowed_for() {
  local base="host/ hostbridge/"
  local common="$base hj212/ standin/ tools/common/"
  local dialogue="$common tools/platform/dialogue/"
  case "$1" in
    hostbridge) echo "$base" ;;
    hj212/frame) echo "$base hj212/frame/" ;;
    hj212/link) echo "$base hj212/frame/ hj212/link/" ;;
    hj212/commands) echo "$base hj212/frame/ hj212/link/ hj212/commands/" ;;
    driver/config) echo "$base driver/config/" ;;
    driver/device) echo "$base hj212/ driver/config/ driver/device/" ;;
    driver/exports) echo "$base hj212/ driver/config/ driver/device/ driver/exports/" ;;
    standin/classkit | standin/hosttools | standin/historystore | standin/rtdb) echo "host/ $1/" ;;
    standin/scriptedlink) echo "host/ standin/rtdb/ standin/scriptedlink/" ;;
    tools/common) echo "$common" ;;
    tools/hostrt) echo "$common tools/hostrt/" ;;
    tools/platform/dialogue) echo "$dialogue" ;;
    tools/platform/net) echo "$dialogue tools/platform/net/" ;;
    tools/platform/acceptance) echo "$dialogue tools/platform/acceptance/" ;;
    tools/platform/monitor) echo "$common tools/platform/monitor/" ;;
    tools/platform/store) echo "$dialogue tools/platform/monitor/ tools/platform/store/" ;;
    tools/platform/report) echo "$dialogue tools/platform/monitor/ tools/platform/store/ tools/platform/report/" ;;
    tools/platform/web) echo "$dialogue tools/platform/monitor/ tools/platform/store/ tools/platform/report/ tools/platform/web/" ;;
    tools/platform/cli) echo "$dialogue tools/platform/net/ tools/platform/acceptance/ tools/platform/cli/" ;;
    tools/platform) echo "$dialogue tools/platform/" ;;
    *) return 1 ;;
  esac
}

# Forward declarations the host context record needs: its fixed fields point
# at the stored-configuration archive and the per-device record, which owns
# the channel table and the link object. The record is the one place where
# the bottom floor names types of the floors above (as pointers only).
fixed_ahead() {
  case "$1|$2" in
    hostbridge/TavoData.h\|COwnerArchive | hostbridge/TavoData.h\|CDevTable | hostbridge/TavoData.h\|HJ212_system) return 0 ;;
    *) return 1 ;;
  esac
}

check() {
  local root=$1 bad=0 file dir rules line number target ok prefix
  while IFS= read -r file; do
    dir=$(dirname "$file")
    if ! rules=$(allowed_for "$dir"); then
      echo "$file: not in a floor folder of the tree"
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
  done < <(sources "$root")
  return $bad
}

# The C++ sources of the checked folders that exist under root.
sources() {
  local root=$1 dir present=()
  for dir in $TREE; do
    [ -d "$root/$dir" ] && present+=("$dir")
  done
  [ "${#present[@]}" -gt 0 ] || return 0
  (cd "$root" && find "${present[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.cpp.in' \) | sort)
}

# The namespace a line of a file is in, by the nearest "namespace N {" at or
# before it (the project opens namespaces at the top of a file, and wraps a
# foreign type declared ahead in its own), empty for the global one.
namespace_at() {
  local own
  own=$(sed -n "$2p" "$1" | grep -oE 'namespace[[:space:]]+[A-Za-z_][A-Za-z0-9_:]*[[:space:]]*\{' | sed -E 's/namespace[[:space:]]+([A-Za-z0-9_:]+).*/\1/')
  if [ -n "$own" ]; then
    echo "$own"
    return
  fi
  # A namespace opened and closed on one line does not hold the lines after it.
  head -n "$2" "$1" | grep -E '^[[:space:]]*namespace[[:space:]]+[A-Za-z_][A-Za-z0-9_:]*[[:space:]]*\{[^}]*$' | tail -n 1 |
    sed -E 's/^[[:space:]]*namespace[[:space:]]+([A-Za-z0-9_:]+).*/\1/'
}

# A class or struct declared ahead ("class Name;") must be defined in a
# folder the declaring file may include.
check_ahead() {
  local root=$1 bad=0 file dir rules number name defined target line space ok prefix
  while IFS=: read -r file number name; do
    dir=$(dirname "$file")
    rules=$(allowed_for "$dir") || continue  # reported by check
    fixed_ahead "$file" "$name" && continue
    space=$(namespace_at "$root/$file" "$number")
    defined=""
    for target in $(cd "$root" && sources . | xargs -r grep -lE "^[[:space:]]*(class|struct)[[:space:]]+$name\b[^;]*$" -- 2>/dev/null); do
      line=$(grep -nE "^[[:space:]]*(class|struct)[[:space:]]+$name\b[^;]*$" "$root/$target" | head -n 1 | cut -d: -f1)
      [ "$(namespace_at "$root/$target" "$line")" = "$space" ] && defined="$defined $target"
    done
    defined=${defined# }
    [ -n "$defined" ] || continue  # declared by host/ or the standard library
    ok=0
    # A name defined in more than one folder is fine when one of them is below.
    for target in $defined; do
      for prefix in $rules; do
        [[ "$target" == "$prefix"* ]] && ok=1
      done
    done
    if [ "$ok" -eq 0 ]; then
      echo "$file:$number: declares $name ahead, which ${defined%% *} defines above $dir"
      bad=1
    fi
  done < <(cd "$root" && sources . | xargs -r grep -noE '(^[[:space:]]*|[{;][[:space:]]*)(class|struct)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*;' -- |
    sed -E 's#^\./##; s/^([^:]+):([0-9]+):.*(class|struct)[[:space:]]+([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*;$/\1:\2:\4/')
  return $bad
}

# The plug-in's folders that exist under root.
plugin_dirs() {
  local dir
  for dir in $PLUGIN; do
    [ -d "$1/$dir" ] && echo "$dir"
  done
}

# Where each class of the plug-in with bodies in a source is declared.
check_bodies() {
  local root=$1 bad=0 file number name decl
  while IFS=: read -r file number name; do
    decl=$(cd "$root" && grep -rlE --include='*.h' "^[[:space:]]*(class|struct)[[:space:]]+$name\b[^;]*$" $(plugin_dirs "$root") | head -n 1)
    [ -n "$decl" ] || continue  # a namespace, not a class
    if [ "$(dirname "$decl")" != "$(dirname "$file")" ]; then
      echo "$file:$number: a body of $name, which $decl declares"
      bad=1
    fi
  done < <(cd "$root" && grep -rnoE --include='*.cpp' '^[A-Za-z][^;(]*\b[A-Za-z_][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*\(' $(plugin_dirs "$root") |
    sed -E 's/^([^:]+):([0-9]+):.*\b([A-Za-z_][A-Za-z0-9_]*)::~?[A-Za-z_][A-Za-z0-9_]*\($/\1:\2:\3/')
  return $bad
}

check_all() {
  local rc=0
  check "$1" || rc=1
  check_ahead "$1" || rc=1
  check_bodies "$1" || rc=1
  return $rc
}

# Writes a line (\n for more) to a file of the scratch tree.
plant() {
  mkdir -p "$(dirname "$1")"
  printf '%b\n' "$2" >>"$1"
}

self_test() {
  local tmp
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  # A small tree with one file per floor, every arrow pointing down.
  plant "$tmp/hostbridge/A.h" '#include "host/IDevRtdbCtrl.h"'
  plant "$tmp/hj212/link/B.cpp" '#include "hostbridge/A.h"\n#include "hj212/frame/Crc.h"'
  plant "$tmp/hj212/link/B.h" 'class Link final : public Base {\n    int f();\n};\nstruct Other;'
  plant "$tmp/hj212/link/B.cpp" 'int Link::f() { return 0; }\nstd::size_t HJ::g() { return 0; }'
  plant "$tmp/driver/config/Cfg.h" 'class Table {\n};'
  plant "$tmp/driver/device/C.cpp" '#include "hj212/link/B.h"\n#include "driver/config/Cfg.h"\n#include <string>\nclass Link;'
  plant "$tmp/standin/rtdb/R.h" '#include "host/IDevRtdbCtrl.h"'
  plant "$tmp/standin/scriptedlink/S.cpp" '#include "standin/rtdb/R.h"'
  plant "$tmp/tools/common/T.h" '#include "hj212/frame/Crc.h"\n#include "hostbridge/A.h"\nclass Link;'
  plant "$tmp/tools/hostrt/H.h" '#include "tools/common/T.h"\n#include "standin/rtdb/R.h"\nstruct HostThing {\n};'
  plant "$tmp/tools/platform/dialogue/D.h" '#include "tools/common/T.h"\nnamespace vantrel::platform {\nclass Dialogue {\n};\n}'
  plant "$tmp/tools/platform/net/N.h" '#include "tools/platform/dialogue/D.h"\nnamespace vantrel::platform {\nclass Server {\n};\n}'
  plant "$tmp/tools/platform/store/St.h" '#include "tools/platform/dialogue/D.h"'
  plant "$tmp/tools/platform/web/W.h" '#include "tools/platform/store/St.h"\n#include "tools/platform/dialogue/D.h"\nnamespace httplib {\nclass Server;\n}'
  plant "$tmp/tools/platform/cli/C.h" '#include "tools/platform/net/N.h"\n#include "tools/platform/dialogue/D.h"'
  plant "$tmp/tools/platform/main.cpp" '#include "tools/platform/cli/C.h"\n#include "tools/platform/net/N.h"\n#include "tools/platform/web/W.h"'
  if ! check_all "$tmp" >/dev/null; then
    echo "self-test: a tree whose arrows all point down was refused:"
    check_all "$tmp"
    return 1
  fi
  # One upward arrow each: an include, a declaration ahead or a body away
  # from its header, in every floor of the tree.
  local planted=(
    'hostbridge/A.h|#include "driver/device/DevCtrl.h"'
    'hostbridge/A.h|#include "hj212/frame/Crc.h"'
    'hostbridge/A.h|  class Link;'
    'hostbridge/A.h|namespace HJ { class Link; }\nclass Table;'
    'hj212/link/B.cpp|  #  include "hj212/commands/Hj212System.h"'
    'hj212/link/B.cpp|#include "driver/config/DevBas.h"'
    'hj212/link/B.h|class Table;'
    'driver/config/Cfg.h|#include "hj212/link/B.h"'
    'driver/device/C.cpp|#include "standin/rtdb/InMemoryRtdb.h"'
    'driver/device/C.cpp|#include "tools/common/T.h"'
    'driver/Loose.h|#include "host/DataType.h"'
    'driver/device/C.cpp|int Link::g(int x) {'
    'driver/device/C.cpp|std::string Link::~Link() {'
    'standin/rtdb/R.h|#include "hostbridge/A.h"'
    'standin/rtdb/R.h|#include "standin/scriptedlink/S.h"'
    'standin/scriptedlink/S.cpp|#include "tools/hostrt/H.h"'
    'tools/common/T.h|#include "tools/platform/dialogue/D.h"'
    'tools/common/T.h|#include "tools/hostrt/H.h"'
    'tools/common/T.h|struct HostThing;'
    'tools/hostrt/H.h|#include "tools/platform/dialogue/D.h"'
    'tools/hostrt/H.h|namespace vantrel::platform {\nclass Dialogue;\n}'
    'tools/platform/dialogue/D.h|#include "tools/hostrt/H.h"'
    'tools/platform/dialogue/D.h|#include "tools/platform/net/N.h"'
    'tools/platform/dialogue/D.h|namespace vantrel::platform {\nclass Server;\n}'
    'tools/platform/store/St.h|#include "tools/platform/web/W.h"'
    'tools/platform/net/N.h|#include "tools/platform/store/St.h"'
    'tools/platform/web/W.h|#include "tools/platform/net/N.h"'
    'tools/platform/dialogue/D.h|#include "tools/platform/cli/C.h"'
    'tools/platform/net/N.h|#include "tools/platform/cli/C.h"'
    'tools/platform/web/W.h|#include "tools/platform/cli/C.h"'
    'tools/platform/store/St.h|#include "tools/platform/cli/C.h"'
    'tools/platform/cli/C.h|#include "tools/platform/web/W.h"'
    'tools/platform/dialogue/D.h|#include "tools/platform/Options.h"'
    'tools/hostrt/H.h|#include "tests/support/FrameMaker.h"'
    'tools/platform/web/W.h|#include "tests/unit/platform_dialogue/FrameEvents.h"'
    'tools/Loose.cpp|#include "tools/common/T.h"'
  )
  local entry file text
  for entry in "${planted[@]}"; do
    file=${entry%%|*}
    text=${entry#*|}
    cp -r "$tmp" "$tmp.case"
    plant "$tmp.case/$file" "$text"
    if check_all "$tmp.case" >/dev/null; then
      echo "self-test: $file with '$text' passed the check"
      rm -rf "$tmp.case"
      return 1
    fi
    rm -rf "$tmp.case"
  done
  echo "self-test: every planted upward include, declaration ahead and misplaced body was found"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
else
  check_all "${1:?usage: check-layering.sh ROOT | --self-test}" && echo "include, declaration and body rules hold"
fi
