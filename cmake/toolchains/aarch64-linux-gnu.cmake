# Debian's cross compiler for arm64 (unsigned char); its programs run under
# qemu-aarch64.
set(MULTAB_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MULTAB_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
