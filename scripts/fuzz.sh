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
  -DMULTAB_FUZZ_SECONDS="$seconds" -DMULTAB_WERROR="${MULTAB_WERROR:-OFF}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target replace_fuzz instr_fuzz case_fuzz trim_fuzz
# The targets run one after another: each uses a core, and their time limits add up.
ctest --test-dir "$build" --output-on-failure
echo "Fuzzing found nothing." >&2
