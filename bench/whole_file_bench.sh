#!/usr/bin/env bash
# Builds the whole-file benchmark in Release and runs it twice: with large
# blocks reused from the heap, and with every block mapped afresh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev
build=$root/build/bench
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target whole_file_bench >/dev/null)
for mode in --fresh-memory ""; do
  "$build/bench/whole_file_bench" $mode --benchmark_min_time=1 | sed -n '/^Ratios/,$p'
done
