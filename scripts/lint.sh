#!/usr/bin/env bash
# clang-format (the committed .clang-format) and clang-tidy (.clang-tidy) over
# the project's sources; fails on any difference or finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" clang-format clang-tidy
cd "$root"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"

build=$root/build/tidy
cmake -S "$root" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DMULTAB_BUILD_TESTS=OFF >/dev/null
mapfile -t library < <(git ls-files 'strings/*.cpp' 'io/*.cpp' 'media/*.cpp' 'app/*.cpp')
clang-tidy -p "$build" --quiet "${library[@]}" 2>/dev/null
echo "Format and clang-tidy are clean." >&2
