# 64-bit SPARC Linux: big-endian and strict about alignment (a multi-byte
# load or store at an address that is not a multiple of its size traps with
# SIGBUS, under qemu-sparc64 too). Running the tests here shows that files and
# packed records are read and written little-endian and byte by byte.
set(CMAKE_SYSTEM_PROCESSOR sparc64)
set(ORVO_CROSS_TRIPLE sparc64-linux-gnu)
set(ORVO_CROSS_QEMU qemu-sparc64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
