# 64-bit little-endian POWER (ppc64el).
# Debian's cross compiler, its programs run under qemu (cmake/emulated.cmake).
set(DEBIAN_ARCH ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/../emulated.cmake)
