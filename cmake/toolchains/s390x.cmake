# 64-bit big-endian IBM Z (s390x).
# Debian's cross compiler, its programs run under qemu (cmake/emulated.cmake).
set(DEBIAN_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/../emulated.cmake)
