#!/usr/bin/env bash
# Builds the Debian packages as Debian builds them and checks them, in fresh
# Debian 12 chroots. Needs root.
#  - The build: the README's build commands as written, in a chroot with the
#    sources alone (`apt-get build-dep ./`, then `dpkg-buildpackage -us -uc -b`,
#    the tests included, with Debian's flags and -Werror added, so that a
#    warning those flags bring fails here). Then once more from another
#    folder, under umask 002 and without the tests: the .debs must be the
#    same to the byte.
#  - The packages: lintian --pedantic -I shows nothing (each override says
#    why above it), hardening-check passes on every ELF file, blhc finds
#    every compile and link line with the flags, no file holds the build's
#    folder, and the copyright file's licences are LICENSE and font/LICENSE.
#  - In another fresh chroot with g++, make and CMake but neither SDL nor
#    pkg-config, multab::basic builds and installs from the sources; then the
#    README's install commands as written, one at a time: the string
#    functions alone (a program built with CMake runs), the media library
#    (pkg-config --libs multab-media; programs built by CMake and by
#    pkg-config run, one loads a picture through the installed decoder), the
#    program (started under Xvfb from the user's PATH, in a folder without
#    its data, it opens its window and ends on Escape with status 0); then
#    all are purged and leave nothing behind.
#   scripts/check-packages.sh [CHROOT_DIR]   (default build/package-root; the
#                                             install chroot is CHROOT_DIR-install)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-$root/build/package-root}
source "$root/scripts/deps.sh"
need_packages devscripts blhc lintian file
source "$root/scripts/chroot.sh"
cd "$root"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
out=$root/build/package
rm -rf "$out" && mkdir -p "$out"
fail() {
  echo "error: $*" >&2
  exit 1
}

# The README's commands, each block as the shell runs it; docs/installing.md
# shows the same.
blocks() {
  awk '/^## Installing$/ { on = 1; next } on && /^## / { exit }
       on && /^```sh$/ { inside = 1; n++; next } inside && /^```$/ { inside = 0; next }
       inside { print > (dir "/block" n) }' dir="$1" README.md
  awk '/^```sh$/ { inside = 1; next } inside && /^```$/ { inside = 0 } inside' docs/installing.md \
    >"$1/installing"
  local line
  while read -r line; do
    grep -qxF -- "$line" "$1/installing" || fail "docs/installing.md does not show the README's \"$line\""
  done < <(cat "$1"/block*)
}
blocks "$out"
[ -s "$out/block1" ] && [ "$(grep -c '^sudo apt-get install' "$out/block2")" = 3 ] ||
  fail "README's Installing has no build block, or not three install commands"

# The changelog's first entry is for the header's version.
version=$(sed -n 's/^#define MULTAB_VERSION_\(MAJOR\|MINOR\|PATCH\) //p' include/multab.h | paste -sd.)
head -1 packaging/debian/changelog | grep -q "^multab ($version-[0-9]*) " ||
  fail "packaging/debian/changelog's first entry is not for version $version"

# The copyright file's licence texts stand as in LICENSE and font/LICENSE.
dep5_text() {  # FILE FIRST_LINE: the text from that line on, as DEP-5 indents it
  awk -v first="$2" 'index($0, first) == 1 { on = 1 }
    on { sub(/[ \t]+$/, ""); line[++n] = $0 == "" ? "." : $0 }
    END { while (n > 0 && line[n] == ".") n--; for (i = 1; i <= n; i++) print " " line[i] }' "$1"
}
license_in_copyright() {  # NAME: the text of its stand-alone License paragraph
  awk -v name="$1" 'on && !/^ / { exit } on; prev == "" && $0 == "License: " name { on = 1 }
    { prev = $0 }' \
    packaging/debian/copyright
}
diff <(dep5_text LICENSE "Permission is hereby granted") <(license_in_copyright Expat) >&2 ||
  fail "packaging/debian/copyright's Expat licence differs from LICENSE"
diff <(dep5_text font/LICENSE "SIL OPEN FONT LICENSE Version 1.1") <(license_in_copyright OFL-1.1) >&2 ||
  fail "packaging/debian/copyright's OFL-1.1 licence differs from font/LICENSE"

# The build, as the README has it, as root (sudo is there), then again from
# elsewhere.
chroot_make "$target"
chroot_enter "$target"
chroot_put_source "$target"
mkdir -p "$target/build/first" "$target/build/second/elsewhere"
cp "$out/block1" "$target/build/commands"
# apt-get asks before it installs, and here no one answers; sudo, then
# installed, keeps the setting that says so to debconf.
with_sudo='echo "APT::Get::Assume-Yes \"true\";" >/etc/apt/apt.conf.d/90yes
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends sudo >/dev/null 2>&1
  echo "Defaults env_keep += DEBIAN_FRONTEND" >/etc/sudoers.d/frontend
  echo "127.0.1.1 $(hostname)" >>/etc/hosts'
chroot_run "$target" "
  set -euo pipefail
  $with_sudo
  cp -a /src /build/first/multab && cp -a /src /build/second/elsewhere/sources
  cd /build/first/multab
  export DEB_BUILD_OPTIONS='parallel=$jobs' DEB_CXXFLAGS_APPEND=-Werror
  bash -euo pipefail /build/commands >/build/first.log 2>&1 ||
    { tail -n 80 /build/first.log >&2; echo 'error: the README build commands failed' >&2; exit 1; }
  cd /build/second/elsewhere/sources && ln -s packaging/debian debian
  umask 002
  DEB_BUILD_OPTIONS='nocheck parallel=$jobs' DEB_CXXFLAGS_APPEND=-Werror dpkg-buildpackage -us -uc -b >/build/second.log 2>&1 ||
    { tail -n 80 /build/second.log >&2; echo 'error: the second build failed' >&2; exit 1; }"
cp "$target"/build/first/*.{deb,changes,buildinfo} "$target/build/first.log" "$out/"
tests=$(grep -E '^[0-9]+% tests passed' "$out/first.log")
echo "dpkg-buildpackage built $(ls "$out"/*.deb | wc -l) packages, the tests included: $tests" >&2

for deb in "$out"/*.deb; do
  cmp -s "$deb" "$target/build/second/elsewhere/${deb##*/}" ||
    fail "${deb##*/} differs when built in another folder with umask 002 (diffoscope tells how)"
done
echo "The second build, elsewhere with umask 002 and without the tests, made the same .debs." >&2

# Each package's files; no build folder in any of them, debug files included.
for deb in "$out"/*.deb; do
  name=${deb##*/} && mkdir -p "$out/files" && dpkg-deb -x "$deb" "$out/files/${name%%_*}"
done
if grep -r -l -a -e /build/first -e /build/second "$out/files" >&2; then
  fail "these files hold the build's folder"
fi
# Every ELF file but the debug symbols' own: stack protector, fortify,
# PIE, RELRO and BIND_NOW (control-flow protection is not among Debian 12's
# hardening flags). Fortify's "only unprotected functions found" is taken
# only where lintian's override for it says why.
elves=0
while read -r file; do
  installed=${file#"$out"/files/*/}
  if ! hardening-check --nocfprotection "$file" >"$out/hardening.log"; then
    grep -q "only unprotected functions found" "$out/hardening.log" &&
      grep -qxF "hardening-no-fortify-functions [$installed]" packaging/debian/*.lintian-overrides &&
      hardening-check --nocfprotection --nofortify "$file" >/dev/null ||
      { cat "$out/hardening.log" >&2; fail "hardening-check: $installed"; }
    echo "$installed: no checked call to fortify, as its lintian override says" >&2
  fi
  elves=$((elves + 1))
done < <(find "$out/files" -path '*-dbgsym' -prune -o -type f -exec file {} + | awk -F: '/ELF/ {print $1}')
[ "$elves" -ge 2 ] || fail "hardening-check found only $elves ELF files"
# PIE is the compiler's default, which dpkg-buildflags therefore leaves out.
blhc --bindnow "$out/first.log" >&2 || fail "blhc finds compile or link lines without Debian's flags"
echo "hardening-check passes on the $elves ELF files, blhc on the build's log; no file holds the build's folder." >&2

status=0
lintian --pedantic -I --fail-on error,warning,info,pedantic "$out"/*.changes >"$out/lintian.log" 2>&1 || status=$?
# lintian says so when it runs as root, as CI does; that line is no finding.
if grep -v '^running with root privileges is not recommended!$' "$out/lintian.log" >&2 || [ "$status" -ne 0 ]; then
  fail "lintian --pedantic -I shows tags"
fi
# Each override says why, in the comment above it.
for overrides in packaging/debian/*lintian-overrides; do
  awk '!/^#/ && NF && prev !~ /^#/ { print FILENAME ": " $0; bad = 1 } { prev = $0 } END { exit bad }' \
    "$overrides" >&2 || fail "an override without its reason"
done
echo "lintian --pedantic -I shows no tag." >&2

# Installed as a user would, in a fresh chroot: the .debs in the folder
# above the one the commands run in.
install_root=$target-install
chroot_make "$install_root"
chroot_enter "$install_root"
mkdir -p "$install_root/home/user/multab" "$install_root/check"
cp "$out"/*.deb "$install_root/home/user/"
cp -a tests/install/basic tests/install/media anim/icon.gif scripts/xvfb.sh "$install_root/check/"
grep '^sudo apt-get install' "$out/block2" >"$install_root/check/installs"
chroot_put_source "$install_root"
chroot_run "$install_root" "$with_sudo"
chroot_run "$install_root" '
  set -euo pipefail
  apt-get install -y -q --no-install-recommends g++ make cmake >/dev/null 2>&1
  if command -v pkg-config >/dev/null || [ -e /usr/include/SDL/SDL.h ]; then
    echo "error: the chroot has pkg-config or SDL, so it cannot show that multab::basic needs neither" >&2
    exit 1
  fi
  strict="-Wall -Wextra -Wpedantic -Werror"
  install() {  # the README install command of line $1
    (cd /home/user/multab && bash -euo pipefail -c "$(sed -n "$1p" /check/installs)" >/tmp/apt.log 2>&1) ||
      { cat /tmp/apt.log >&2; echo "error: $(sed -n "$1p" /check/installs) failed" >&2; exit 1; }
  }
  # From the sources, with a compiler and CMake only.
  cmake -S /src -B /tmp/multab -DMULTAB_BUILD_TESTS=OFF >/dev/null
  cmake --build /tmp/multab -j 4 >/dev/null
  cmake --install /tmp/multab --prefix /opt/multab >/dev/null
  cmake -S /check/basic -B /tmp/from-source -DCMAKE_PREFIX_PATH=/opt/multab \
    -DCMAKE_CXX_FLAGS="$strict" >/dev/null
  cmake --build /tmp/from-source >/dev/null
  /tmp/from-source/tidy_title >/dev/null

  install 1
  command -v pkg-config >/dev/null && { echo "error: libmultab-dev brought pkg-config" >&2; exit 1; }
  cmake -S /check/basic -B /tmp/basic -DCMAKE_CXX_FLAGS="$strict" >/dev/null
  cmake --build /tmp/basic >/dev/null
  /tmp/basic/tidy_title >/dev/null
  echo "Without SDL or pkg-config, multab::basic builds from the sources with g++ and CMake" \
    "alone, and programs built against it and against libmultab-dev run." >&2

  install 2
  [ "$(dpkg-query -W -f="\${Version}" multab-decoder)" = "$(dpkg-query -W -f="\${Version}" libmultab-media-dev)" ] ||
    { echo "error: the decoder is of another version than the media library" >&2; exit 1; }
  flags=$(pkg-config --cflags --libs multab-media multab)
  # shellcheck disable=SC2086  # the flags are words
  g++ -std=c++17 $strict /check/media/picture.cpp -o /tmp/picture-pc $flags
  cmake -S /check/media -B /tmp/media -DCMAKE_CXX_FLAGS="$strict" >/dev/null
  cmake --build /tmp/media >/dev/null
  /tmp/media/format_cell >/dev/null
  for program in /tmp/picture-pc /tmp/media/load_picture; do
    size=$(cd /tmp && SDL_VIDEODRIVER=dummy "$program" /check/icon.gif | tail -1)
    [ "$size" = 32x32 ] || { echo "error: $program loaded the picture as \"$size\"" >&2; exit 1; }
  done
  echo "With libmultab-media-dev, pkg-config --libs multab-media works, and programs built" \
    "by it and by CMake load a picture through the installed decoder." >&2

  install 3
  font=$(readlink -f /usr/share/multab/font/cour.ttf)
  [ "$font" = /usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf ] ||
    { echo "error: the font in the data folder is $font" >&2; exit 1; }
  apt-get install -y -q --no-install-recommends xvfb xauth xdotool >/dev/null 2>&1
  # The PATH that Debian gives its users, with /usr/games.
  export PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
  command -v multab >/dev/null || { echo "error: the package put no multab on the PATH" >&2; exit 1; }
  source /check/xvfb.sh
  trap stop_xvfb EXIT
  start_xvfb /tmp
  mkdir -p /tmp/elsewhere && cd /tmp/elsewhere
  DISPLAY=$display multab &
  app=$!
  window=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible \
    --name "^SDL Window - Multiplication Table$" | head -1) || true
  [ -n "$window" ] || { echo "error: no window with the caption" >&2; exit 1; }
  # Keys go to the window under the pointer: there is no window manager.
  DISPLAY=$display xdotool mousemove --window "$window" 20 20 key Escape
  status=0
  timeout 30 tail --pid="$app" -f /dev/null || { echo "error: Escape did not end it" >&2; exit 1; }
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || { echo "error: the program ended with status $status" >&2; exit 1; }
  echo "The installed program, with the system font, opened its window in $PWD, without" \
    "its data there, and ended on Escape." >&2

  cd /
  apt-get purge -y -q multab multab-decoder libmultab-media-dev libmultab-dev >/dev/null
  left=$(ls -d /usr/games/multab /usr/share/multab /usr/libexec/multab /usr/include/multab.h \
    /usr/lib/*/cmake/multab /usr/lib/*/libmultab_* /usr/share/doc/*multab* 2>/dev/null || true)
  [ -z "$left" ] || { echo "error: the purge left $left" >&2; exit 1; }'
echo "The README's install commands work as written on a fresh Debian 12, and the packages purge cleanly." >&2
