# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the POSIX
# threads flavour, whose C++ library has std::thread), and runs what it
# builds under Wine:
#   cmake -B build/windows --toolchain cmake/toolchains/mingw-w64.cmake
# The programs link the C and C++ runtimes statically, so that Wine needs
# no mingw DLLs beside them. They run in a Wine prefix of the build's own,
# MULTAB_WINEPREFIX, which scripts/check-windows.sh boots before it builds:
# a prefix made on first use takes longer than test discovery waits.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MULTAB_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MULTAB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MULTAB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MULTAB_MINGW_TRIPLE}-windres)

# Headers, libraries and packages come from the target's tree (and from the
# folders named in CMAKE_PREFIX_PATH, such as a GoogleTest built for it),
# programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${MULTAB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config sees only the target's .pc files, so that the build machine's
# SDL is not taken for a Windows one.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${MULTAB_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# Debian installs Wine's 64-bit loader outside PATH. Console programs need
# no display; the overrides keep Wine from offering to install its .NET and
# HTML engines.
find_program(MULTAB_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
set(MULTAB_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix the tests run in")
if(MULTAB_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${MULTAB_WINEPREFIX} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${MULTAB_WINE64})
endif()
