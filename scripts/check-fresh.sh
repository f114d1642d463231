#!/usr/bin/env bash
# Runs the README's quick start in a fresh minimal Debian 12 chroot, with
# nothing installed beforehand: scripts/run.sh, which without a display must
# say so and end with status 1, then scripts/test.sh with the arguments given
# (--quick for the ordinary build only). Needs root.
#   scripts/check-fresh.sh [TEST_ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$root/build/fresh-root
source "$root/scripts/chroot.sh"

chroot_make "$target"
chroot_enter "$target"
chroot_put_source "$target"
status=0
chroot_run "$target" 'cd /src && scripts/run.sh' 2>"$target/run.err" || status=$?
if [ "$status" -ne 1 ] || ! grep -q "No X display" "$target/run.err"; then
  cat "$target/run.err" >&2
  echo "error: scripts/run.sh without a display ended with status $status" >&2
  exit 1
fi
echo "scripts/run.sh built the program and said that there is no display." >&2
chroot_run "$target" "cd /src && scripts/test.sh $*"
echo "The README's two commands work on a fresh Debian 12." >&2
