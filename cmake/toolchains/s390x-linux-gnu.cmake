# 64-bit IBM Z Linux: a big-endian host with strict byte order, used to show
# that files and packed records are read and written little-endian whatever
# the host. Test programs run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ORVO_CROSS_TRIPLE s390x-linux-gnu)
set(ORVO_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
