#!/usr/bin/env bash
# Builds the string benchmarks in Release, prints their ratios and draws
# bench/strings_bench.svg, the chart in docs/performance.md, from the same run.
# StringZilla's headers are fetched by npm at configure time (without them
# the rows have no StringZilla column); MULTAB_KERNELS picks the library's
# kernel set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev libabsl-dev libboost-dev python3
command -v npm >/dev/null || need_packages npm || echo "No npm: no StringZilla column" >&2
build=$root/build/bench
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target strings_bench >/dev/null)
python3 "$root/bench/strings_ratios.py" "$build/bench/strings_bench" --svg "$root/bench/strings_bench.svg"
