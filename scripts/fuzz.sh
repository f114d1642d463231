#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS_EACH]    (default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-dev
build=$root/build/fuzz
CXX=clang++ cmake -S "$root" -B "$build" -DMULTAB_BUILD_FUZZ=ON -DMULTAB_BUILD_TESTS=OFF \
  -DMULTAB_WERROR="${MULTAB_WERROR:-OFF}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(replace_fuzz instr_fuzz case_fuzz trim_fuzz)
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"
for target in "${targets[@]}"; do
  echo "=== $target, $seconds s" >&2
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    "$corpus" 2>&1 | tail -n 12 >&2
done
echo "Fuzzing found nothing." >&2
