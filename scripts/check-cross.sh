#!/usr/bin/env bash
# Builds multab::basic, its tests and the fuzz targets' corpus replay for the
# other CPUs that Debian ships the library on, with Debian's cross compilers
# and warnings as errors, and runs them:
#   s390x    big-endian, unsigned char          under qemu-user, with UBSan
#   aarch64  unsigned char                      under qemu-user, with UBSan
#   armhf    32-bit size_t, unsigned char       under qemu-user, with UBSan
#   i686     32-bit size_t, x87 arithmetic      natively: with -msse2, so that
#            the SSE2 kernels run with 32-bit pointers too; and as Debian
#            builds it (no SSE2), with ASan + UBSan and the SIMD paths off
# i686 code runs on this x86_64 machine itself: qemu-i386 hangs on any
# pthread_create or fork, and only a native run sees the 32-bit off_t of
# the C library (qemu opens files on the 64-bit host). AddressSanitizer does
# not work under qemu-user. The media library and the window program need
# SDL and stay out. GoogleTest is built for each target from Debian's
# sources. Every test has a timeout, so a hung emulator ends its test.
#   scripts/check-cross.sh [TARGET...]   (default: all of them; build/cross/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages cmake make g++-s390x-linux-gnu g++-aarch64-linux-gnu g++-arm-linux-gnueabihf \
  g++-i686-linux-gnu qemu-user googletest libc6-i386 lib32stdc++6
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
builds=$root/build/cross
timeout=${MULTAB_CROSS_TEST_TIMEOUT:-120}
ubsan="-fsanitize=undefined -fno-sanitize-recover=all"

# The Debian triple of a target, which names its compilers and its toolchain
# file (cmake/toolchains/).
triple() {
  case $1 in
    s390x) echo s390x-linux-gnu ;;
    aarch64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    i686) echo i686-linux-gnu ;;
    *) echo "error: unknown target '$1' (s390x aarch64 armhf i686)" >&2; return 1 ;;
  esac
}

# gtest TARGET: GoogleTest for the target, built once into build/cross/.
gtest() {
  local prefix=$builds/$1/gtest
  [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$builds/$1/gtest-build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$(triple "$1").cmake" \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O1 -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$builds/$1/gtest-build" >/dev/null
  cmake --install "$builds/$1/gtest-build" >/dev/null
}

# check TARGET NAME CMAKE_ARG...: configures, builds and tests one build.
# Line tables only (-g1) for the sanitizers' stack traces: full debug
# information would take a quarter more build time.
check() {
  local target=$1 name=$2 dir=$builds/$1/$2
  shift 2
  echo "=== cross: $target ($name)" >&2
  gtest "$target"
  cmake -S "$root" -B "$dir" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$(triple "$target").cmake" \
    -DGTest_DIR="$builds/$target/gtest/lib/cmake/GTest" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DMULTAB_WERROR=ON -DMULTAB_BUILD_MEDIA=OFF \
    -DMULTAB_INSTALL=OFF "$@" >/dev/null
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure --timeout "$timeout" -j "$jobs"
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(s390x aarch64 armhf i686)
for target in "${targets[@]}"; do
  triple "$target" >/dev/null
  case $target in
    i686)
      check i686 sse2 -DCMAKE_CXX_FLAGS=-msse2
      # The sanitizers' runtimes are linked in: the machine's i386 library
      # folders have the C and C++ runtimes only.
      check i686 sanitize -DMULTAB_SANITIZE=ON -DMULTAB_SIMD=OFF \
        -DCMAKE_EXE_LINKER_FLAGS="-static-libasan -static-libubsan"
      ;;
    *)
      flags=$ubsan
      # In Thumb code a function's address has its low bit set, which GCC's
      # alignment check takes for a misaligned reference wherever a
      # function is bound to one (std::function's constructor). The other
      # targets check alignment.
      [ "$target" = armhf ] && flags+=" -fno-sanitize=alignment"
      check "$target" ubsan -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
      ;;
  esac
done
echo "The cross builds pass their tests: ${targets[*]}." >&2
