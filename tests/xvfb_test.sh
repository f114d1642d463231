#!/usr/bin/env bash
# scripts/xvfb.sh: start_xvfb gives a display whose X socket is there, and
# where Xvfb can't start (not installed, or it ends at once) it fails with
# Xvfb's reason instead of returning a display named ":".
#   tests/xvfb_test.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "error: $*" >&2
  exit 1
}

# A PATH without Xvfb, with the few commands that start_xvfb itself runs.
mkdir "$work/no-xvfb"
for tool in head seq sed sleep; do ln -s "$(command -v "$tool")" "$work/no-xvfb/$tool"; done
# An Xvfb that ends at once, as one does that can't open its screen.
mkdir "$work/failing"
printf '#!/bin/sh\necho "Fatal server error: no screen" >&2\nexit 1\n' >"$work/failing/Xvfb"
chmod +x "$work/failing/Xvfb"

# start_with PATH: start_xvfb in a shell of its own under `set -e`, as the
# scripts run it. Prints its messages, then "display=:N" and whether the
# server's socket is there if it returned.
start_with() {
  local scratch
  scratch=$(mktemp -d -p "$work")
  PATH=$1 "$BASH" -c 'set -euo pipefail; source "$0"; start_xvfb "$1" 2>&1
    echo "display=$display"; [ -S "/tmp/.X11-unix/X${display#:}" ] && echo "socket"; stop_xvfb' \
    "$root/scripts/xvfb.sh" "$scratch" || true
}

# PATH, what the message must hold.
refused() {
  local out
  out=$(start_with "$1")
  grep -q "^error: Xvfb did not start" <<<"$out" || fail "no error from start_xvfb with PATH=$1: $out"
  grep -Eq "$2" <<<"$out" || fail "the message does not give Xvfb's reason ($2): $out"
  ! grep -q "^display=" <<<"$out" || fail "start_xvfb returned success with PATH=$1: $out"
}
refused "$work/no-xvfb" "Xvfb: (No such file|command not found)"
refused "$work/failing:$PATH" "Fatal server error: no screen"

out=$(start_with "$PATH")
grep -Eqx "display=:[0-9]+" <<<"$out" || fail "no display from a working Xvfb: $out"
grep -qx socket <<<"$out" || fail "start_xvfb returned before the X socket was there: $out"
echo "start_xvfb: a display when Xvfb starts, an error with its reason when it can't." >&2
