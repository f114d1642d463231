#!/usr/bin/env bash
# Installs the library into a temporary prefix, builds examples/ against the
# installed package (not the build tree) and runs it on a small input.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$work/build" -DMULTAB_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
cmake -S "$root/examples" -B "$work/example" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/example" >/dev/null

printf '/home/ann/quarterly_report.final.txt\n  src/main_loop.cpp \n\nREADME' >"$work/paths.txt"
"$work/example/tidy_names" "$work/paths.txt" "$work/report.txt" >/dev/null
expected=$'Quarterly Report.Final (TXT)\nMain Loop (CPP)\nReadme (none)\n'
if [ "$(cat "$work/report.txt"; echo .)" != "$expected." ]; then
  echo "error: the example's report differs:" >&2
  cat "$work/report.txt" >&2
  exit 1
fi
# The pkg-config files name the installed header and library.
PKG_CONFIG_PATH=$work/prefix/lib/pkgconfig pkg-config --exists multab multab-media
echo "The installed package builds and runs the example." >&2
