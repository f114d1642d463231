# Debian's cross compiler for armhf (32-bit size_t, unsigned char, Thumb-2
# code); its programs run under qemu-arm.
set(MULTAB_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(MULTAB_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
