#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (the
# workflow preset "fuzz"), from a seed that the commit fixes (FUZZ_SEED
# sets another; 0 is random). The string targets run every kernel set on
# each input, or the one that MULTAB_KERNELS names alone.
#   [MULTAB_KERNELS=SET] scripts/fuzz.sh [SECONDS_EACH]    (default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export FUZZ_SECONDS=${1:-${FUZZ_SECONDS:-20}}
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-dev
cd "$root"
if [ -n "${MULTAB_KERNELS:-}" ]; then
  echo "Fuzzing the string functions with the kernel set MULTAB_KERNELS names ($MULTAB_KERNELS) alone." >&2
fi
cmake --workflow --preset fuzz
echo "Fuzzing found nothing." >&2
