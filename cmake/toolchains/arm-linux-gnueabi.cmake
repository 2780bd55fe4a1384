# 32-bit ARM Linux, soft-float ABI (Debian armel). With no floating-point
# hardware assumed, any floating-point operation in the library would turn
# into a call of a libgcc helper routine, which makes such use visible in the
# objects. Test programs run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ORVO_CROSS_TRIPLE arm-linux-gnueabi)
set(ORVO_CROSS_QEMU qemu-arm)
set(CMAKE_C_FLAGS_INIT -mfloat-abi=soft)
set(CMAKE_CXX_FLAGS_INIT -mfloat-abi=soft)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
