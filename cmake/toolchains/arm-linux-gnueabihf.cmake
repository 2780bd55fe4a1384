# 32-bit ARM Linux, hard-float ABI (Debian armhf): the processor family of the
# pen devices. Test programs run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ORVO_CROSS_TRIPLE arm-linux-gnueabihf)
set(ORVO_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# The hard-float ABI passes floating-point arguments in VFP registers, so the
# C library's own declarations (atof, abs(double), ...) cannot be compiled
# under -mgeneral-regs-only. The integer-only rule is proven by the soft-float
# build (arm-linux-gnueabi.cmake) instead.
set(ORVO_HAVE_GENERAL_REGS_ONLY OFF CACHE BOOL "-mgeneral-regs-only cannot be used with the hard-float ABI")
