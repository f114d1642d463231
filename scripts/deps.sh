# Installs the Debian packages that the project needs, and only those that
# are missing. Sourced by the other scripts:  need_packages PKG...
# An entry "a|b" takes whichever of the two packages the release has.

_apt_updated=0

_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Both read the whole output before matching: with pipefail, grep -q leaving
# early would make the writer's SIGPIPE fail the test.
_installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

_has_candidate() {
  local policy
  policy=$(apt-cache policy "$1" 2>/dev/null)
  [[ $policy =~ Candidate:\ [^\(] ]]
}

need_packages() {
  local missing=() entry choice alt
  for entry in "$@"; do
    choice=""
    IFS='|' read -r -a alts <<<"$entry"
    for alt in "${alts[@]}"; do
      if _installed "$alt"; then choice=installed; break; fi
    done
    [ "$choice" = installed ] && continue
    missing+=("$entry")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  if [ "$_apt_updated" -eq 0 ]; then
    echo "Installing missing packages: ${missing[*]}" >&2
    _as_root apt-get -o DPkg::Lock::Timeout=600 update -q >&2
    _apt_updated=1
  fi
  local names=()
  for entry in "${missing[@]}"; do
    IFS='|' read -r -a alts <<<"$entry"
    choice=""
    for alt in "${alts[@]}"; do
      if _has_candidate "$alt"; then choice=$alt; break; fi
    done
    if [ -z "$choice" ]; then
      echo "error: no package for '$entry' in this release's archive" >&2
      return 1
    fi
    names+=("$choice")
  done
  # Another install running at the same time (a second checkout's test run)
  # holds dpkg's lock for a while: wait for it rather than fail.
  _as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
    install -y -q --no-install-recommends \
    "${names[@]}" >&2
}

# What building the window program and its picture decoder need.
BUILD_PACKAGES=(g++ make cmake pkg-config
  "libsdl1.2-dev|libsdl1.2-compat-dev" libsdl-image1.2-dev libsdl-ttf2.0-dev
  libseccomp-dev)

# What the tests add: an X server, an X client library with XTest, GoogleTest,
# libpng for the screenshot; clang and git for the programs that the install
# test builds against the library (FetchContent takes a git repository);
# strace, which holds a save at a chosen system call for the race tests;
# Debian's BASIC interpreters, which tests/interpreters_test.cpp runs beside
# the BASIC functions (each under 1 MB installed).
TEST_PACKAGES=(xvfb xauth libx11-dev libxtst-dev libgtest-dev libpng-dev clang git strace
  bwbasic yabasic brandy)

# What the web build adds: Emscripten with its own SDL, the font subsetter,
# and GoogleTest's sources for the string tests under Node.
WEB_PACKAGES=(cmake make emscripten fonttools libgtest-dev)

# Chromium, Node and npm for driving the web page, and the npm packages
# pinned in tests/web. A node that came from elsewhere is kept.
#   need_web_browser ROOT
need_web_browser() {
  need_packages chromium
  command -v npm >/dev/null || need_packages nodejs npm
  (cd "$1/tests/web" && npm ci --no-audit --no-fund --loglevel=error >&2)
}
