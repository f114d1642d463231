#!/usr/bin/env bash
# Runs the window program under valgrind's memcheck in Xvfb for a few hundred
# frames, ends it the way a desktop session's logout would (SIGTERM, which
# SDL turns into a quit event), and fails on any memory error or definite
# leak that tests/valgrind.supp does not explain.
#   scripts/memcheck.sh [SECONDS]   (default 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-15}
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" xvfb valgrind

(cd "$root" && cmake --workflow --preset program >/dev/null)
build=$root/build/program

source "$root/scripts/xvfb.sh"
work=$(mktemp -d)
cleanup() {
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"

cd "$root"
DISPLAY=$display SDL_VIDEODRIVER=x11 \
  valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --error-exitcode=99 --track-origins=yes \
  --suppressions="$root/tests/valgrind.supp" --gen-suppressions=all \
  --log-file="$work/valgrind.log" "$build/app/multab" &
app=$!
sleep "$seconds"
kill -TERM "$app"
status=0
wait "$app" || status=$?
grep -E 'ERROR SUMMARY|definitely lost|suppressed:' "$work/valgrind.log" >&2 || true
if [ "$status" -ne 0 ]; then
  cat "$work/valgrind.log" >&2
  echo "memcheck: the program ended with status $status" >&2
  exit 1
fi
echo "memcheck: no memory errors and no unexplained definite leaks." >&2
