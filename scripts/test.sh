#!/usr/bin/env bash
# Builds and runs every test: once in an ordinary build and once with
# AddressSanitizer and UndefinedBehaviorSanitizer; then each fuzz target for
# a bounded time, the installed package with the example built against it,
# the window program under valgrind, clang-format and clang-tidy, and (as
# root) the tests again on sdl12-compat in a debootstrap chroot.
# Warnings are errors in CI.
#   scripts/test.sh            all of it
#   scripts/test.sh --quick    the ordinary build and its tests only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
werror=OFF
[ -n "${CI:-}" ] && werror=ON

run_build() {  # dir, cmake options...
  local dir=$1; shift
  echo "=== $(basename "$dir")" >&2
  cmake -S "$root" -B "$dir" -DMULTAB_WERROR="$werror" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

run_build "$root/build/test"
if [ "${1:-}" != --quick ]; then
  run_build "$root/build/sanitize" -DMULTAB_SANITIZE=ON
  MULTAB_WERROR=$werror bash "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}"
  bash "$root/scripts/check-install.sh"
  bash "$root/scripts/memcheck.sh"
  bash "$root/scripts/lint.sh"
  if [ "$(id -u)" -eq 0 ]; then
    bash "$root/scripts/check-sdl12-compat.sh"
  else
    echo "Skipping the sdl12-compat check: its chroot needs root (sudo scripts/check-sdl12-compat.sh)." >&2
  fi
fi
echo "All tests passed." >&2
