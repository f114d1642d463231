#!/usr/bin/env bash
# Two builds of the string library side by side in one process: builds
# each tree's shared library (the bench preset, BUILD_SHARED_LIBS=ON, in
# this tree's build/side-by-side/) and bench/strings_side_by_side.cpp, then
# prints each large-text row's time with NEW over its time with OLD, from
# pairs of calls on the same inputs. OLD and NEW are source trees (e.g. git
# worktrees of two commits) or shared libraries; they may be one, with a
# kernel set for each (--old-kernels avx2 --new-kernels SET: MULTAB_KERNELS's
# names). Run it pinned to one core:
#   taskset -c 12 bash bench/strings_side_by_side.sh OLD NEW [--old-kernels SET]
#       [--new-kernels SET] [--runs N] [--seconds S] [ROW_REGEX]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD NEW [--runs N] [--seconds S] [ROW_REGEX] (OLD, NEW: source trees or .so files)" >&2
  exit 2
fi

library() {
  if [ -f "$1" ]; then
    echo "$1"
    return
  fi
  local tree build
  tree=$(cd "$1" && pwd)
  build=$root/build/side-by-side/$(echo "$tree" | tr -c 'A-Za-z0-9_.\n-' _)
  cmake -S "$tree" -B "$build" --preset bench -DBUILD_SHARED_LIBS=ON >/dev/null
  cmake --build "$build" --target multab_basic >/dev/null
  echo "$build/libmultab_basic.so"
}

old=$(library "$1")
new=$(library "$2")
shift 2
# One file is loaded once: the same library twice needs a second name.
if [ "$(realpath "$old")" = "$(realpath "$new")" ]; then
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  cp "$new" "$copy/new-$(basename "$new")"
  new=$copy/new-$(basename "$new")
fi
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target strings_side_by_side >/dev/null)
"$root/build/bench/bench/strings_side_by_side" "$old" "$new" "$@"
