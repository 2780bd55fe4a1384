# 64-bit ARM Linux (Debian arm64): Advanced SIMD (NEON) is always there, so
# the build has the NEON kernels. Test programs run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ORVO_CROSS_TRIPLE aarch64-linux-gnu)
set(ORVO_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
