#!/usr/bin/env bash
# Fails where BUILD_DIR's path is written into any of FILE... (programs,
# libraries, archives) outside their debug information, which a package
# keeps apart and whose paths the package's build maps away.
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
  if grep -q -F -a "$build" "$copy"; then
    echo "$file holds the build folder's path:" >&2
    strings -a "$copy" | grep -F "$build" | sed 's/^/  /' >&2
    status=1
  else
    echo "$file: no build path" >&2
  fi
done
exit $status
