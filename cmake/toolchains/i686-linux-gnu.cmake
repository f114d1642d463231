# Debian's cross compiler for i386 (32-bit size_t, no SSE2 unless asked
# for). Its programs run natively on an x86_64 system that has the i386 C
# and C++ runtimes (libc6-i386, lib32stdc++6): qemu-i386 hangs on any
# pthread_create or fork.
set(MULTAB_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
