#!/usr/bin/env bash
# Builds the window program for the web into build/web/page, one folder of
# static files that any web server can serve, and serves it on localhost.
#   scripts/web.sh [PORT]    build, serve on 127.0.0.1:PORT (default 8000), print the address
#   scripts/web.sh --build   build the page only
#   scripts/web.sh --test    build the page and the string library's tests for Node, run
#                            those tests under Node, and drive the page in headless Chromium
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${WEB_PACKAGES[@]}"

# Debian's emcc runs its JavaScript tools with the node on PATH, but their
# modules (acorn and others) are where only Debian's own node looks.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

cd "$root"
cmake --preset web >/dev/null
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# The page is the window program's target; the tests for Node are built only
# to be run.
if [ "${1:-}" = --test ]; then
  cmake --build --preset web -j "$jobs" >&2
else
  cmake --build --preset web -j "$jobs" --target multab >&2
fi
page=$root/build/web/page

case "${1:-}" in
  --build)
    echo "The page is in $page" >&2
    ;;
  --test)
    ctest --preset web
    need_web_browser "$root"
    cd "$root/tests/web"
    MULTAB_WEB_PAGE=$page node --test page.test.mjs
    ;;
  *)
    port=${1:-8000}
    echo "Serving $page" >&2
    echo "Open http://127.0.0.1:$port/ in a browser (Ctrl-C stops the server)."
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$page"
    ;;
esac
