#!/usr/bin/env bash
# Fails where BUILD_DIR's path is written into any of FILE... (programs,
# libraries, archives) outside their debug information, which a package
# keeps apart and whose paths the package's build maps away, and outside
# the search path for shared libraries that install rewrites.
#   tests/no_build_path_test.sh BUILD_DIR FILE...
set -euo pipefail
build=$(cd "$1" && pwd)
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for file in "$@"; do
  copy=$work/$(basename "$file")
  objcopy --strip-debug "$file" "$copy"
  rpath=$(readelf -d "$file" 2>/dev/null | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
  if strings -a "$copy" | grep -F "$build" | grep -q -v -x -F "${rpath:-/}"; then
    echo "$file holds the build folder's path:" >&2
    strings -a "$copy" | grep -F "$build" | grep -v -x -F "${rpath:-/}" | sed 's/^/  /' >&2
    status=1
  else
    echo "$file: no build path" >&2
  fi
done
exit $status
