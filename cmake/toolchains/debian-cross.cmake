# Common part of the Debian cross toolchains: the caller sets ORVO_CROSS_TRIPLE
# (for example arm-linux-gnueabihf) and ORVO_CROSS_QEMU (the qemu-user program
# that runs the target's binaries, for example qemu-arm). Compilers and the
# target's libraries come from /usr/<triple>; test programs, including the
# test discovery at build time, run under the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ORVO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ORVO_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ORVO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVO_CROSS_QEMU} -L /usr/${ORVO_CROSS_TRIPLE})
