# Debian 12 chroots for the checks that need a machine of their own. Sourced
# by them; needs root.
#   chroot_make DIR      a fresh minimal Debian 12 in DIR (copied from a pristine
#                        debootstrap kept under build/, so that only the first
#                        run downloads it)
#   chroot_enter DIR     mounts what programs inside need; undone on exit
#   chroot_put_source DIR  the project's files (no build trees, no .git) in DIR/src
#   chroot_run DIR CMD   runs CMD with bash inside, as root, CI set, no stdin

_chroot_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
_chroot_mounts=()

chroot_make() {
  local dir=$1 base=$_chroot_root/build/debian-base
  source "$_chroot_root/scripts/deps.sh"
  need_packages debootstrap
  if [ "$(id -u)" -ne 0 ]; then
    echo "error: the chroot needs root; run this with sudo" >&2
    return 1
  fi
  if [ ! -x "$base/usr/bin/apt-get" ]; then
    rm -rf "$base.partial"
    mkdir -p "$base.partial"
    debootstrap --variant=minbase bookworm "$base.partial" http://deb.debian.org/debian >&2
    mv "$base.partial" "$base"
  fi
  # A run that was killed may have left its mounts; removing the tree through
  # them would remove the machine's /dev.
  if cut -d' ' -f2 /proc/mounts | grep -q "^$dir/"; then
    echo "error: something is still mounted under $dir; unmount it first" >&2
    return 1
  fi
  rm -rf --one-file-system "$dir"
  mkdir -p "$(dirname "$dir")"
  cp -a "$base" "$dir"
}

_chroot_cleanup() {
  local i
  for ((i = ${#_chroot_mounts[@]} - 1; i >= 0; i--)); do
    umount -l "${_chroot_mounts[i]}" 2>/dev/null || true
  done
  _chroot_mounts=()
}

chroot_enter() {
  local dir=$1 archives=$_chroot_root/build/apt-archives
  trap _chroot_cleanup EXIT
  mount -t proc proc "$dir/proc" && _chroot_mounts+=("$dir/proc")
  mount --bind /dev "$dir/dev" && _chroot_mounts+=("$dir/dev")
  mount --bind /dev/pts "$dir/dev/pts" && _chroot_mounts+=("$dir/dev/pts")
  mount -t tmpfs tmpfs "$dir/tmp" && _chroot_mounts+=("$dir/tmp")
  # Downloaded packages are kept across chroots, so each check fetches them once.
  mkdir -p "$archives/partial"
  mount --bind "$archives" "$dir/var/cache/apt/archives" &&
    _chroot_mounts+=("$dir/var/cache/apt/archives")
  cp /etc/resolv.conf "$dir/etc/resolv.conf"
}

chroot_put_source() {
  local dir=$1
  rm -rf --one-file-system "$dir/src" && mkdir -p "$dir/src"
  tar -C "$_chroot_root" --exclude=./build --exclude=./.git --exclude=node_modules -cf - . |
    tar -xf - -C "$dir/src"
}

chroot_run() {
  local dir=$1 name pass=(); shift
  # The caller's terminal and limits on parallel jobs hold inside too.
  for name in TERM CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL FUZZ_SECONDS; do
    [ -n "${!name:-}" ] && pass+=("$name=${!name}")
  done
  chroot "$dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root CI=true \
    DEBIAN_FRONTEND=noninteractive "${pass[@]}" bash -c "$*" </dev/null
}
