#!/usr/bin/env bash
# Builds the whole-file benchmark in Release and runs it twice: with large
# blocks reused from the heap, and with every block mapped afresh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev
build=$root/build/bench
cmake -S "$root" -B "$build" -DMULTAB_BUILD_TESTS=OFF -DMULTAB_BUILD_BENCH=ON \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target whole_file_bench -j "$(nproc)" >/dev/null
for mode in --fresh-memory ""; do
  "$build/bench/whole_file_bench" $mode --benchmark_min_time=1 | sed -n '/^Ratios/,$p'
done
