# 64-bit Arm (arm64).
# Debian's cross compiler, its programs run under qemu (cmake/emulated.cmake).
set(DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/../emulated.cmake)
