#!/usr/bin/env bash
# Builds the window program and starts it in the repository's root, where
# its font/ and anim/ folders are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
need_packages "${BUILD_PACKAGES[@]}"

(cd "$root" && cmake --workflow --preset program >/dev/null)

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
No X display: DISPLAY is not set, so the window has nowhere to open.
On a machine without a desktop, run it in a virtual X server instead:
    xvfb-run -a scripts/run.sh
MSG
  exit 1
fi
cd "$root"
exec ./build/program/app/multab "$@"
