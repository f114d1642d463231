# Debian packages, `cpack -G DEB` (or the workflow preset "package"):
#   multab         the window program with its data (the install component
#                  "program": whatever app/ installs)
#   libmultab-dev  the libraries, the header, the CMake package and the .pc
#                  files (the component "dev")
# Configure with -DCMAKE_INSTALL_PREFIX=/usr, as the preset does, so that the
# program looks for its data where the package puts it.
set(CPACK_PACKAGE_NAME multab)
set(CPACK_PACKAGE_VENDOR "the multab authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "9 x 9 multiplication table animation, and a BASIC-style string library")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_COMPONENTS_ALL program dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the multab authors <multab@example.org>")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME multab)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION games)
string(CONCAT CPACK_COMPONENT_PROGRAM_DESCRIPTION
  "9 x 9 multiplication table animation\n"
  "A small SDL 1.2 program: a cursor walks through a 9 x 9 multiplication table,\n"
  "and the status line shows which arrow keys are held. Escape ends it.")
# The program's SDL, SDL_image and SDL_ttf, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libmultab-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
string(CONCAT CPACK_COMPONENT_DEV_DESCRIPTION
  "BASIC-style string functions and whole-file load and save, for C++17\n"
  "multab::basic (pkg-config multab): LEFT$, MID$, INSTR, REPLACE$, TRIM$, MCASE$,\n"
  "SPLITPATH$, LOADFILE$, SAVEFILE and more; needs nothing but the C++ library.\n"
  "multab::media (pkg-config multab-media): the frame pacer, image loader and\n"
  "text buffer of an SDL 1.2 program.")
# multab::basic needs nothing; multab::media wants SDL's development files.
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS
    "pkg-config, libsdl1.2-dev | libsdl1.2-compat-dev, libsdl-image1.2-dev")
include(CPack)
