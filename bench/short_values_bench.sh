#!/usr/bin/env bash
# Builds bench/short_values_bench.cpp in Release and prints, job by job, the
# string functions' time a call on short values against the fastest peer, the
# fastest of std::, libc, Abseil and Boost, and each StringZilla copy (its
# headers fetched by npm at configure time; without them the jobs have no
# StringZilla column). Extra arguments go to the ratio script: a regular
# expression picks the jobs. MULTAB_KERNELS picks the library's kernel set.
# Run it pinned to one core:
#   [MULTAB_KERNELS=SET] taskset -c 13 bash bench/short_values_bench.sh [JOB_REGEX]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev libabsl-dev libboost-dev python3
command -v npm >/dev/null || need_packages npm || echo "No npm: no StringZilla column" >&2
build=$root/build/bench
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target short_values_bench >/dev/null)
python3 "$root/bench/short_values_ratios.py" "$build/bench/short_values_bench" "$@"
