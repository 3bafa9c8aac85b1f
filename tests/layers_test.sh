#!/usr/bin/env bash
# tests/layers.sh finds what it is there to find: an include that points up, in a
# sub-folder and in the <...> spelling, and one front end that includes the other.
set -euo pipefail
layers="$(cd "$(dirname "$0")" && pwd)/layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform,input,gaps,nexus,writers/paup,core,cli,ui}
echo '#include "platform/error.h"' >"$tree/input/fine.h"
echo '#include <cstdio>' >"$tree/gaps/fine.cpp"
"$layers" "$tree" >/dev/null || { echo "a tree that keeps the floors was refused"; exit 1; }

echo '#include <core/refusal.h>' >"$tree/platform/up.h"
echo '  #include "cli/main.h"' >"$tree/writers/paup/up.cpp"
echo '#include "ui/window.h"' >"$tree/cli/side.cpp"
if out=$("$layers" "$tree"); then
  echo "upward includes were let through"
  exit 1
fi
for expected in "platform/up.h includes core/" "writers/paup/up.cpp includes cli/" "cli/side.cpp includes ui/"; do
  grep -qF "$expected" <<<"$out" || { echo "not found: $expected"; echo "$out"; exit 1; }
done
