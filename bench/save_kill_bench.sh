#!/usr/bin/env bash
# What a kill -9 of a process that saves leaves: a loop of SAVEFILE on one
# file is killed KILLS times (default 300) at a random moment, for each text
# size; after each kill the file must hold one whole text, and the hidden
# ".NAME.xxxxxxxx" names that the kill left beside it are counted (and
# removed). Prints, for each size, the kills, the hidden names left, the
# files damaged and the saves a second of the loop.
#   bench/save_kill_bench.sh [KILLS [FOLDER]]   FOLDER: where the file is
#                                                 (default: a new one in TMPDIR)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}"
kills=${1:-300}
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target save_loop >/dev/null)
loop=$root/build/bench/bench/save_loop
folder=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/save_kill.XXXXXX")
trap 'rm -rf "$folder"' EXIT
echo "file system: $(stat -f -c %T "$folder"), $(uname -sr)"
printf '%10s %7s %12s %8s %12s\n' size kills hidden-left damaged saves/s
for size in 100 65536 1048576; do
  file=$folder/f
  rm -f "$file"
  left=0 damaged=0
  rate=$("$loop" --rate "$file" "$size")
  for ((i = 0; i < kills; i++)); do
    "$loop" "$file" "$size" &
    pid=$!
    # Until the first save is done, then a random moment 10-59 ms after the start.
    while [ ! -e "$file" ]; do sleep 0.001; done
    sleep "0.0$((RANDOM % 5 + 1))$((RANDOM % 10))"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    hidden=$(find "$folder" -mindepth 1 -maxdepth 1 -name '.f.*' | wc -l)
    left=$((left + hidden))
    find "$folder" -mindepth 1 -maxdepth 1 -name '.f.*' -delete
    "$loop" --check "$file" "$size" || damaged=$((damaged + 1))
  done
  printf '%10s %7s %12s %8s %12s\n' "$size" "$kills" "$left" "$damaged" "$rate"
done
