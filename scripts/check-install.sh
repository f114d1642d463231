#!/usr/bin/env bash
# Installs a built tree into a prefix chosen now, moves the prefix elsewhere,
# and builds small programs against it the ways other projects take multab
# in, with g++ and clang++ and -Wall -Wextra -Wpedantic -Werror and no flag
# of their own for multab: find_package (multab::basic, and the component
# media where it was built), pkg-config, add_subdirectory and FetchContent
# (which build the libraries only) from a git repository of these sources;
# find_package from the build tree too; below C++17, one line that says so;
# a plain `c++ -std=c++17 -lmultab_basic` program with `using namespace std;`.
# Then shared libraries: versioned names, nothing exported but what the header
# declares, programs that link them, and the installed window program, moved
# with its tree, loading them from there. Those of BUILD_DIR where it is a
# shared build, else those of a shared build made here. Run by ctest as the
# test "install".
#   scripts/check-install.sh BUILD_DIR
# The sources that it builds from (add_subdirectory, FetchContent, the shared
# build, the programs) are the checkout's last commit, exported afresh, so
# that files which are not committed (a scratch folder, a nested clone) play
# no part. Where the sources are no git checkout (a copy of them, as the
# chroot checks make), they are taken as they are.
set -euo pipefail
checkout=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/sources
mkdir "$root"
if [ "$(git -C "$checkout" rev-parse --show-toplevel 2>/dev/null)" = "$checkout" ]; then
  git -C "$checkout" archive --format=tar HEAD | tar -xf - -C "$root"
else
  tar -C "$checkout" --exclude=./build --exclude=.git --exclude=node_modules -cf - . |
    tar -xf - -C "$root"
fi
consumers=$root/tests/install
strict="-Wall -Wextra -Wpedantic -Werror"
# pkg-config gives no language mode (it would override the user's); clang 14
# defaults to C++14, so the pkg-config programs ask for the header's C++17.
cxx17=-std=c++17
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

fail() {
  echo "error: $*" >&2
  exit 1
}
quiet() {  # runs a command, showing its output only when it fails
  if ! "$@" >"$work/log" 2>&1; then
    cat "$work/log" >&2
    fail "failed: $*"
  fi
}
consumer() {  # name, source dir, compiler, cmake options...
  local name=$1 src=$2 cxx=$3; shift 3
  quiet cmake -S "$src" -B "$work/$name" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$strict" "$@"
  quiet cmake --build "$work/$name" -j "$jobs"
}
# Runs a program linked by flags alone (pkg-config, -L and -l). Linked to the
# shared libraries of a prefix outside the loader's folders, it finds them
# as its user has it find them, by LD_LIBRARY_PATH; CMake's programs carry
# the path themselves.
by_flags() {
  if [ "$shared" = yes ]; then LD_LIBRARY_PATH=$libdir "$@"; else "$@"; fi
}
# libdir_of PREFIX: the library folder of the install there, wherever
# CMAKE_INSTALL_LIBDIR put it (lib, lib64, Debian's lib/<triplet>): the one
# with pkgconfig/multab.pc.
libdir_of() {
  local pc
  pc=$(find "$1" -path '*/pkgconfig/multab.pc' -print -quit)
  [ -n "$pc" ] || fail "no pkgconfig/multab.pc under $1"
  dirname "$(dirname "$pc")"
}
# installed_program PREFIX: the window program installed there, if any, and
# the tree moved after install, loads the project's shared libraries from
# PREFIX itself, by the search path from its own folder (not the build
# tree's, nor one of the system); linked to the static ones, it carries no
# search path at all.
installed_program() {
  local program
  program=$(find "$1" -type f -name multab)
  [ -n "$program" ] || return 0
  if [ -e "$(libdir_of "$1")/libmultab_basic.so" ]; then
    ldd "$program" >"$work/ldd" || fail "ldd $program failed"
    grep -q "libmultab_media" "$work/ldd" || fail "the shared build's program needs no libmultab_media"
    if grep "libmultab_" "$work/ldd" | grep -vF "=> $1/" >&2; then
      fail "the installed program loads a multab library from outside its tree"
    fi
  elif readelf -d "$program" | grep -E 'R(UN)?PATH' >&2; then
    fail "the program of a static build carries a library search path"
  fi
}

quiet cmake --install "$build" --prefix "$work/chosen"
mv "$work/chosen" "$work/prefix"
prefix=$work/prefix
media=no
[ -f "$prefix/include/multab.h" ] || fail "no header in the installed prefix"
libdir=$(libdir_of "$prefix")
pc_path=$libdir/pkgconfig
[ -f "$libdir/cmake/multab/multab-media-targets.cmake" ] && media=yes
# Configured for /usr (as Debian's build is), the .pc files name /usr
# itself; the programs here take copies that name the prefix they were
# moved to instead.
if grep -q '^prefix=/' "$pc_path/multab.pc"; then
  mkdir "$work/pkgconfig"
  for pc in "$pc_path"/*.pc; do
    sed "s|^prefix=.*|prefix=$prefix|" "$pc" >"$work/pkgconfig/${pc##*/}"
  done
  pc_path=$work/pkgconfig
fi
shared=no
[ -e "$libdir/libmultab_basic.so" ] && shared=yes

installed_program "$prefix"

# A git repository of those sources, for FetchContent.
cp -a "$root" "$work/repo"
(cd "$work/repo" && git init -q -b main && git add -A &&
  git -c user.name=check -c user.email=check@localhost commit -qm sources)

for cxx in g++ clang++; do
  consumer "$cxx-package" "$consumers/basic" "$cxx" -DCMAKE_PREFIX_PATH="$prefix"
  "$work/$cxx-package/tidy_title" >/dev/null || fail "$cxx: the find_package program's result is wrong"

  PKG_CONFIG_PATH=$pc_path pkg-config --cflags --libs multab >"$work/flags"
  # shellcheck disable=SC2046  # the flags are words
  quiet "$cxx" $cxx17 $strict "$consumers/basic/main.cpp" -o "$work/$cxx-pc" $(cat "$work/flags")
  by_flags "$work/$cxx-pc" >/dev/null || fail "$cxx: the pkg-config program's result is wrong"

  # With no flag but the folders: the header declares the string functions
  # alone, so `using namespace std;` leaves `string` unambiguous, and the
  # media helpers are not there.
  quiet "$cxx" $cxx17 $strict "$consumers/basic/main.cpp" -o "$work/$cxx-plain" \
    -I"$prefix/include" -L"$libdir" -lmultab_basic
  by_flags "$work/$cxx-plain" >/dev/null || fail "$cxx: the plain program's result is wrong"
  if "$cxx" $cxx17 -c "$consumers/media/main.cpp" -o "$work/media-plain.o" -I"$prefix/include" \
    2>"$work/log"; then
    fail "$cxx: multab.h declares the media helpers without MULTAB_MEDIA"
  fi
  grep -q "txtIt.* was not declared\|undeclared identifier 'txtIt'" "$work/log" ||
    { cat "$work/log" >&2; fail "$cxx: the media program failed for another reason"; }

  if [ "$media" = yes ]; then
    consumer "$cxx-media" "$consumers/media" "$cxx" -DCMAKE_PREFIX_PATH="$prefix"
    "$work/$cxx-media/format_cell" >/dev/null || fail "$cxx: the media program's result is wrong"
    PKG_CONFIG_PATH=$pc_path pkg-config --cflags --libs multab-media multab >"$work/flags"
    # shellcheck disable=SC2046
    quiet "$cxx" $cxx17 $strict "$consumers/media/main.cpp" -o "$work/$cxx-media-pc" $(cat "$work/flags")
    by_flags "$work/$cxx-media-pc" >/dev/null || fail "$cxx: the pkg-config media program's result is wrong"
  fi

  for from in subdirectory fetch; do
    consumer "$cxx-$from" "$consumers/basic" "$cxx" -DMULTAB_FROM=$from \
      -DMULTAB_SOURCE_DIR="$root" -DMULTAB_GIT="$work/repo"
    "$work/$cxx-$from/tidy_title" >/dev/null || fail "$cxx: the $from program's result is wrong"
    quiet cmake --install "$work/$cxx-$from" --prefix "$work/$cxx-$from-prefix"
    [ ! -e "$work/$cxx-$from-prefix/include/multab.h" ] ||
      fail "$cxx: multab installed itself as a part of another project ($from)"
  done
done

# FetchContent without a repository stops, naming the option to set.
if cmake -S "$consumers/basic" -B "$work/fetch-nothing" -DMULTAB_FROM=fetch >"$work/log" 2>&1; then
  fail "FetchContent without MULTAB_GIT configured"
fi
grep -q -- "-DMULTAB_GIT=" "$work/log" || { cat "$work/log" >&2; fail "FetchContent's failure names no MULTAB_GIT"; }

# The .pc files carry no warning flag (the header quiets clang's warning about
# `$` in names itself), and below C++17 the header stops the compilation with
# one line that says what it needs.
if grep -H '^Cflags:.*-W' "$pc_path"/*.pc >&2; then fail "a .pc file passes a warning flag"; fi
for cxx in g++ clang++; do
  # shellcheck disable=SC2046  # the flags are words
  if "$cxx" -std=c++14 $strict -c "$consumers/basic/main.cpp" -o "$work/cxx14.o" \
    $(PKG_CONFIG_PATH=$pc_path pkg-config --cflags multab) 2>"$work/log"; then
    fail "$cxx: multab.h compiled below C++17"
  fi
  if [ "$(grep -c 'error:' "$work/log")" != 1 ] || ! grep -q 'multab.h needs C++17' "$work/log"; then
    cat "$work/log" >&2
    fail "$cxx: below C++17, multab.h does not stop with one line that says so"
  fi
done

# The README's program, as it stands there, through pkg-config as the README
# builds it, and the example program in examples/, on a small input.
sed -n '/^```cpp$/,/^```$/p' "$root/README.md" | sed '1d;$d' >"$work/readme.cpp"
[ -s "$work/readme.cpp" ] || fail "the README has no C++ example"
for cxx in g++ clang++; do
  # shellcheck disable=SC2046  # the flags are words
  quiet "$cxx" $cxx17 $strict "$work/readme.cpp" -o "$work/$cxx-readme" \
    $(PKG_CONFIG_PATH=$pc_path pkg-config --cflags --libs multab)
  [ "$(by_flags "$work/$cxx-readme")" = "Quarterly Report" ] || fail "$cxx: the README's program prints something else"
done
consumer example "$root/examples" g++ -DCMAKE_PREFIX_PATH="$prefix"
printf '/home/ann/quarterly_report.final.txt\n  src/main_loop.cpp \n\nREADME' >"$work/paths.txt"
"$work/example/tidy_names" "$work/paths.txt" "$work/report.txt" >/dev/null
expected=$'Quarterly Report.Final (TXT)\nMain Loop (CPP)\nReadme (none)\n'
[ "$(cat "$work/report.txt"; echo .)" = "$expected." ] || fail "the example's report differs: $(cat "$work/report.txt")"
# The porting guide's worked example: the BASIC routine and its port stand in
# the guide as they are in examples/, and the port gives its report.
for file in orders.bas orders.cpp; do
  awk -v marker="<!-- examples/$file -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$root/docs/porting.md" >"$work/guide-$file"
  diff -u "$root/examples/$file" "$work/guide-$file" >&2 ||
    fail "docs/porting.md does not show examples/$file as it is"
done
printf 'ann_smith; Leeds ;3;2.50\n  bob_jones;york;10;0.99\n\ncarla; Bath; 1 ;12' >"$work/orders.txt"
"$work/example/orders" "$work/orders.txt" "$work/orders-report.txt"
expected=$'ann smith (LEEDS): 3 x 2.5\nbob jones (YORK): 10 x 0.99\ncarla (BATH): 1 x 12\nTotal: 29.4\n'
[ "$(cat "$work/orders-report.txt"; echo .)" = "$expected." ] ||
  fail "the porting example's report differs: $(cat "$work/orders-report.txt")"

# The build tree's own export, without installing.
consumer build-tree "$consumers/basic" g++ -Dmultab_DIR="$build"
"$work/build-tree/tidy_title" >/dev/null || fail "the build-tree program's result is wrong"

# Asking for media where it was not built fails, and says why.
cp -a "$prefix" "$work/no-media"
rm -f "$(libdir_of "$work/no-media")"/cmake/multab/multab-media-targets*.cmake
if cmake -S "$consumers/media" -B "$work/no-media-build" -DCMAKE_PREFIX_PATH="$work/no-media" \
  >"$work/log" 2>&1; then
  fail "find_package(multab COMPONENTS media) succeeded without multab::media"
fi
grep -q "built without multab::media" "$work/log" || { cat "$work/log" >&2; fail "no reason given"; }

# Shared libraries: soname, and only the header's names exported; where
# BUILD_DIR is no shared build, a shared build of its own, installed, moved,
# and programs built against it.
if [ "$shared" = yes ]; then
  shared_build=$build
else
  shared_build=$work/shared
  quiet cmake -S "$root" -B "$shared_build" -DBUILD_SHARED_LIBS=ON -DMULTAB_BUILD_TESTS=OFF \
    -DMULTAB_BUILD_MEDIA="$([ "$media" = yes ] && echo ON || echo OFF)"
  quiet cmake --build "$shared_build" -j "$jobs"
fi
# Every name that a declaration of the header may give, and the version
# that sonames carry.
names=$(grep -v '^ *//' "$root/include/multab.h" | grep -o '[A-Za-z_][A-Za-z_0-9]*\$\?' | sort -u)
soversion=$(sed -n 's/^#define MULTAB_VERSION_\(MAJOR\|MINOR\) //p' "$root/include/multab.h" | paste -sd.)
while read -r lib; do
  soname=$(objdump -p "$lib" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "$(basename "$lib").$soversion" ] || fail "$(basename "$lib"): soname '$soname'"
  # The C++ library's own templates that the code instantiates are exported
  # by libstdc++'s rules (a function template's name with its return type
  # first: "void std::__detail::..."), and the linker adds a few names of
  # its own. A qualified name is the header's where each of its parts is.
  while read -r symbol; do
    for part in ${symbol//::/ }; do
      grep -qxF "$part" <<<"$names" || fail "$(basename "$lib") exports $symbol, which the header does not declare"
    done
  done < <(nm -D --defined-only -C "$lib" | cut -d' ' -f3- | sed 's/\[abi:[^]]*\]//; s/(.*//' |
    grep -v -E '^([a-z_]+ )?(std::|__gnu_cxx::)|^(_init|_fini|_edata|_end|__bss_start)$' | sort -u)
  echo "$(basename "$lib"): $soname, exports only declared names" >&2
done < <(find "$shared_build" -name 'libmultab_*.so')
if [ "$shared" = no ]; then
  quiet cmake --install "$shared_build" --prefix "$work/shared-chosen"
  mv "$work/shared-chosen" "$work/shared-prefix"
  installed_program "$work/shared-prefix"
  for cxx in g++ clang++; do
    consumer "$cxx-shared" "$consumers/basic" "$cxx" -DCMAKE_PREFIX_PATH="$work/shared-prefix"
    "$work/$cxx-shared/tidy_title" >/dev/null || fail "$cxx: the shared library program's result is wrong"
    if [ "$media" = yes ]; then
      consumer "$cxx-shared-media" "$consumers/media" "$cxx" -DCMAKE_PREFIX_PATH="$work/shared-prefix"
      "$work/$cxx-shared-media/format_cell" >/dev/null || fail "$cxx: the shared media program's result is wrong"
    fi
  done
fi
echo "The installed package builds and runs programs with g++ and clang++, by find_package," \
  "pkg-config, add_subdirectory and FetchContent; the shared libraries export the header only." >&2
