# What the toolchain files of Debian's cross compilers share; each sets
# MULTAB_CROSS_TRIPLE (the compilers' prefix, which also names the tree of
# the target's libraries, /usr/<triple>), CMAKE_SYSTEM_PROCESSOR and, where
# the target's programs run under qemu-user, MULTAB_CROSS_QEMU, then
# includes this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${MULTAB_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${MULTAB_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${MULTAB_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(MULTAB_CROSS_QEMU)
  # -L: where the emulator finds the target's loader and libraries.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MULTAB_CROSS_QEMU} -L /usr/${MULTAB_CROSS_TRIPLE})
endif()
