# 64-bit big-endian IBM Z (s390x).
# Debian's cross compiler; its programs run under qemu's user-mode emulation,
# with the sysroot as their root for files.
#   DEBIAN_ARCH          the Debian architecture of the sysroot's packages
#   CROSS_PACKAGES       the host packages that build and run for it
set(DEBIAN_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/../sysroot.cmake)
set(CROSS_PACKAGES g++-s390x-linux-gnu ${qemu_package})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x${qemu_suffix} -L ${CMAKE_SYSROOT})
