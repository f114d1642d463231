#!/usr/bin/env bash
# clang-format (the committed .clang-format) and clang-tidy (.clang-tidy) over
# the project's sources; fails on any difference or finding, and when it
# finds no sources at all. The sources are found in the file tree, not asked
# of git, so an unpacked archive is checked the same as a clone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" clang clang-format clang-tidy
cd "$root"

# sources DIR...: the C++ files under each DIR, build trees left out.
sources() {
  find "$@" \( -name build -o -name '.*' -o -name node_modules \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort
}
require() {  # what, files...
  local what=$1; shift
  if [ $# -eq 0 ]; then
    echo "error: lint found no $what to check in $root" >&2
    exit 1
  fi
}

mapfile -t all < <(sources *)
require "C++ sources" "${all[@]}"
clang-format --dry-run -Werror "${all[@]}"

cmake --preset tidy >/dev/null
# The Windows sources need the Windows headers: scripts/check-windows.sh
# runs clang-tidy on them.
mapfile -t library < <(sources strings io media app | grep '\.cpp$' | grep -v '_windows\.cpp$')
require "library sources" "${library[@]}"
clang-tidy -p "$root/build/tidy" --quiet "${library[@]}" 2>/dev/null
echo "Format and clang-tidy are clean (${#all[@]} files formatted, ${#library[@]} checked by clang-tidy)." >&2
