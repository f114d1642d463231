#!/usr/bin/env bash
# Builds and runs every test: the ordinary build (its tests include the
# installed package built against by other projects, and the fuzz corpora
# replayed), the build with shared libraries as a distribution makes it, the
# AddressSanitizer and UndefinedBehaviorSanitizer build, the ThreadSanitizer
# build, and the build without the SSE2 fast paths, the library's tests built
# for s390x, aarch64, armhf and i686; then each fuzz target for a bounded time,
# the window program under valgrind, clang-format and clang-tidy, the web
# page in headless Chromium with the string tests under Node, and (as root)
# the Debian packages installed in a fresh chroot and the tests again on
# sdl12-compat in a chroot. Each build is a workflow preset of
# CMakePresets.json.
#   scripts/test.sh            all of it
#   scripts/test.sh --quick    the ordinary build and its tests only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
cd "$root"

workflow() {
  echo "=== $1" >&2
  cmake --workflow --preset "$1"
}

workflow default
if [ "${1:-}" != --quick ]; then
  workflow shared
  workflow sanitize
  workflow tsan
  workflow nosimd
  bash scripts/check-cross.sh
  bash scripts/check-windows.sh
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
  bash scripts/memcheck.sh
  bash scripts/lint.sh
  bash scripts/web.sh --test
  if [ "$(id -u)" -eq 0 ]; then
    bash scripts/check-packages.sh
    bash scripts/check-sdl12-compat.sh
  else
    echo "Skipping the package and sdl12-compat checks: their chroots need root" \
      "(sudo scripts/check-packages.sh, sudo scripts/check-sdl12-compat.sh)." >&2
  fi
fi
echo "All tests passed." >&2
