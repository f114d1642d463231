#!/usr/bin/env bash
# Runs the window program in Xvfb for a while and prints its frame rate, its
# CPU time per frame and its resident memory at the start and at the end.
#   bench/window_bench.sh [SECONDS]     (default 30; at least 10)
# The first 5 seconds are start-up and are left out of every figure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
warmup=5
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" xvfb

build=$root/build/bench
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target multab flip_counter >/dev/null)

source "$root/scripts/xvfb.sh"
work=$(mktemp -d)
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"

cd "$root"
DISPLAY=$display SDL_VIDEODRIVER=x11 FLIP_COUNTER_FILE=$work/frames \
  LD_PRELOAD=$build/bench/libflip_counter.so ./build/bench/app/multab 2>"$work/stderr" &
app=$!

frames() { od -An -t u8 -N 8 "$work/frames" 2>/dev/null | tr -d ' ' || echo 0; }
cpu_ns() { cat /proc/"$app"/task/*/schedstat | awk '{ns += $1} END {printf "%.0f\n", ns}'; }
rss_kib() { awk '/^VmRSS/ {print $2}' /proc/"$app"/status; }
now_ns() { date +%s%N; }

sleep "$warmup"
if ! kill -0 "$app" 2>/dev/null; then
  wait "$app" && status=0 || status=$?
  echo "the window program ended early, status $status:" >&2; cat "$work/stderr" >&2; exit 1
fi
t0=$(now_ns); f0=$(frames); c0=$(cpu_ns); r0=$(rss_kib)
sleep $((seconds - warmup))
t1=$(now_ns); f1=$(frames); c1=$(cpu_ns); r1=$(rss_kib)
kill -TERM "$app"
wait "$app" || true
app=

awk -v t=$((t1 - t0)) -v f=$((f1 - f0)) -v c=$((c1 - c0)) -v r0="$r0" -v r1="$r1" \
    -v s="$seconds" -v w="$warmup" 'BEGIN {
  printf "window bench: %d s run, figures from second %d on\n", s, w
  printf "  frames per second   %.2f   (target at least 49.5)\n", f / (t / 1e9)
  printf "  CPU time per frame  %.3f ms (target at most 0.4)\n", c / f / 1e6
  printf "  resident memory     %d KiB at second %d, %d KiB at second %d: %+d KiB (target < 256)\n",
    r0, w, r1, s, r1 - r0
}'
