#!/usr/bin/env bash
# Builds the project and runs its tests on sdl12-compat (SDL 1.2's interface
# over SDL2, which newer Debian and Ubuntu releases ship in place of SDL 1.2),
# inside a Debian chroot made with debootstrap, so the machine's own SDL is
# left as it is. Needs root.
#   scripts/check-sdl12-compat.sh [CHROOT_DIR]   (default build/compat-root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-$root/build/compat-root}
source "$root/scripts/chroot.sh"

# The chroot is kept between runs, with the packages the tests installed.
[ -x "$target/usr/bin/apt-get" ] || chroot_make "$target"
chroot_enter "$target"
chroot_put_source "$target"

# sdl12-compat first, so that the project's installer finds SDL 1.2's
# interface already there and does not bring in classic SDL 1.2.
chroot_run "$target" \
  'apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends libsdl1.2-compat-dev >/dev/null'
chroot_run "$target" 'dpkg-query -W libsdl1.2-compat-dev libsdl1.2debian 2>/dev/null || true' >&2
chroot_run "$target" 'cd /src && bash scripts/test.sh --quick'
echo "The tests pass on sdl12-compat." >&2
