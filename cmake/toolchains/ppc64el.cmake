# 64-bit little-endian POWER (ppc64el).
# Debian's cross compiler; its programs run under qemu's user-mode emulation,
# with the sysroot as their root for files.
#   DEBIAN_ARCH          the Debian architecture of the sysroot's packages
#   CROSS_PACKAGES       the host packages that build and run for it
set(DEBIAN_ARCH ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/../sysroot.cmake)
set(CROSS_PACKAGES g++-powerpc64le-linux-gnu ${qemu_package})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc64le-linux-gnu)
set(CMAKE_C_COMPILER powerpc64le-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc64le-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le${qemu_suffix} -L ${CMAKE_SYSROOT})
