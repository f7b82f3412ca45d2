# 32-bit Arm with hardware floating point (armhf).
# Debian's cross compiler, its programs run under qemu (cmake/emulated.cmake).
set(DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/../emulated.cmake)
