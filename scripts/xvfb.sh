# start_xvfb DIR: starts an Xvfb on a free display, sets `xvfb` to its pid
# and `display` to its name (":N"); DIR is a scratch folder. When Xvfb does
# not come up it says why on standard error and returns 1. stop_xvfb ends
# it and waits, so that a run right after never meets a display half shut
# down. Sourced by the bench and check scripts.

start_xvfb() {
  local dir=$1 number=""
  exec 3>"$dir/display"
  # Without -noreset a fresh Xvfb now and then refuses the first client.
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 100); do
    number=$(head -1 "$dir/display")
    [ -n "$number" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  # SDL gives up at once if the display is not there yet.
  for _ in $(seq 100); do
    [ -n "$number" ] && [ -S "/tmp/.X11-unix/X$number" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$number" ] || ! [ -S "/tmp/.X11-unix/X$number" ]; then
    echo "error: Xvfb did not start${number:+ on display :$number}:" >&2
    sed 's/^/  /' "$dir/xvfb.log" >&2
    stop_xvfb
    xvfb=""
    return 1
  fi
  display=:$number
}

stop_xvfb() {
  if [ -n "${xvfb:-}" ]; then
    kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  fi
}
