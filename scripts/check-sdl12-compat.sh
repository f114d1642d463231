#!/usr/bin/env bash
# Builds the project and runs its tests on sdl12-compat (SDL 1.2's interface
# over SDL2, which newer Debian and Ubuntu releases ship in place of SDL 1.2),
# inside a Debian chroot made with debootstrap, so the machine's own SDL is
# left as it is. Needs root.
#   scripts/check-sdl12-compat.sh [CHROOT_DIR]   (default build/compat-root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-$root/build/compat-root}
source "$root/scripts/deps.sh"
need_packages debootstrap
if [ "$(id -u)" -ne 0 ]; then
  echo "error: the chroot needs root; run this with sudo" >&2
  exit 1
fi

if [ ! -x "$target/usr/bin/apt-get" ]; then
  mkdir -p "$target"
  debootstrap --variant=minbase bookworm "$target" http://deb.debian.org/debian >&2
fi

mounts=()
cleanup() {
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
mount -t proc proc "$target/proc" && mounts+=("$target/proc")
mount --bind /dev "$target/dev" && mounts+=("$target/dev")
mount -t tmpfs tmpfs "$target/tmp" && mounts+=("$target/tmp")
cp /etc/resolv.conf "$target/etc/resolv.conf"

# The project as it is in this working tree, files git knows only.
rm -rf "$target/src" && mkdir -p "$target/src"
(cd "$root" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$target/src"

# sdl12-compat first, so that the project's installer finds SDL 1.2's
# interface already there and does not bring in classic SDL 1.2.
chroot "$target" env DEBIAN_FRONTEND=noninteractive sh -c \
  'apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends git libsdl1.2-compat-dev >/dev/null'
chroot "$target" sh -c 'dpkg-query -W libsdl1.2-compat-dev libsdl1.2debian 2>/dev/null || true' >&2
chroot "$target" env CI=true HOME=/root bash -c 'cd /src && git init -q && git add -A && bash scripts/test.sh --quick'
echo "The tests pass on sdl12-compat." >&2
