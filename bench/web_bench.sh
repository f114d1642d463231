#!/usr/bin/env bash
# Builds the web page and runs it in headless Chromium for a while; prints
# its frame rate and the bytes of everything it loads, and fails when either
# misses its target (at least 49 fps, at most 200 KB).
#   bench/web_bench.sh [SECONDS]     (default 30; the first 3 are left out)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
bash "$root/scripts/web.sh" --build
need_web_browser "$root"
exec node "$root/bench/web_bench.mjs" "$root/build/web/page" "${1:-30}"
