#!/usr/bin/env bash
# What one picture load costs in a small caller and in one that has touched
# 2 GiB (the icon through ImgLoader: the first, which starts the decoder
# server, and the median of the later ones, beside a fork of the same
# caller: what a decoder forked from the caller paid), in rounds that
# alternate the two; then the window program's
# start in Xvfb, until its first frame, in rounds that alternate it with
# BASELINE (another build of the program, such as one of an older commit)
# when given.
#   bench/picture_load_bench.sh [ROUNDS] [LARGE_MIB] [BASELINE]    (default 5, 2048)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
large=${2:-2048}
baseline=${3:-}
loads=200
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" xvfb

build=$root/build/bench
(cd "$root" && cmake --preset bench >/dev/null &&
  cmake --build --preset bench --target picture_load_bench multab flip_counter >/dev/null)
bench=$build/bench/picture_load_bench
icon=$root/anim/icon.gif

work=$(mktemp -d)
cleanup() {
  stop_xvfb 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Each round's medians, small caller then large one: "load fork".
for ((round = 0; round < rounds; ++round)); do
  for mib in 0 "$large"; do
    "$bench" load "$mib" "$loads" "$icon" 2>/dev/null |
      awk -v mib="$mib" '{ median[$1] = $2 } END { print mib, median["first"], median["load"], median["fork"] }' \
        >>"$work/loads"
  done
done
echo "One icon load ($loads a run, the first apart; medians in ms of $rounds runs of each caller, alternating):"
awk -v large="$large" '
  { first[$1] = first[$1] " " $2; load[$1] = load[$1] " " $3; fork_ms[$1] = fork_ms[$1] " " $4 }
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    small_first = median(first[0]); large_first = median(first[large])
    small_load = median(load[0]); large_load = median(load[large])
    small_fork = median(fork_ms[0]); large_fork = median(fork_ms[large])
    printf "  %-22s %10s %10s %10s\n", "caller", "first", "later", "fork"
    printf "  %-22s %10.2f %10.2f %10.2f\n", "small", small_first, small_load, small_fork
    printf "  %-22s %10.2f %10.2f %10.2f\n", "touched " large " MiB", large_first, large_load, large_fork
    printf "  %-22s %9.2fx %9.2fx %9.2fx\n", "large / small", large_first / small_first, large_load / small_load, large_fork / small_fork
  }' "$work/loads"

source "$root/scripts/xvfb.sh"
start_xvfb "$work"
cd "$root"
# start PROGRAM: the median ms to its first frame, of 10 starts.
start() {
  DISPLAY=$display SDL_VIDEODRIVER=x11 LD_PRELOAD=$build/bench/libflip_counter.so \
    FLIP_COUNTER_FILE=$work/frames "$bench" start 10 "$1" "$work/frames" 2>/dev/null |
    awk '{ print $2 }'
}
for ((round = 0; round < rounds; ++round)); do
  echo "this $(start "$build/app/multab")" >>"$work/starts"
  [ -z "$baseline" ] || echo "baseline $(start "$baseline")" >>"$work/starts"
done
echo "The window program, start to first frame (medians of 10 starts in ms, $rounds runs):"
awk '
  { all[$1] = all[$1] " " $2 }
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    printf "  %-22s %10.1f\n", "this build", median(all["this"])
    if ("baseline" in all) {
      printf "  %-22s %10.1f\n", "baseline", median(all["baseline"])
      printf "  %-22s %9.2fx\n", "this / baseline", median(all["this"]) / median(all["baseline"])
    }
  }' "$work/starts"
