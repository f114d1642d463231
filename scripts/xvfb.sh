# start_xvfb DIR: starts an Xvfb on a free display, sets `xvfb` to its pid
# and `display` to its name (":N"); DIR is a scratch folder. stop_xvfb ends
# it and waits, so that a run right after never meets a display half shut
# down. Sourced by the bench and check scripts.

start_xvfb() {
  local dir=$1 number
  exec 3>"$dir/display"
  # Without -noreset a fresh Xvfb now and then refuses the first client.
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
  number=$(head -1 "$dir/display")
  display=:$number
  # SDL gives up at once if the display is not there yet.
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
}

stop_xvfb() {
  if [ -n "${xvfb:-}" ]; then
    kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  fi
}
