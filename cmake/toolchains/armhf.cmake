# 32-bit Arm with hardware floating point (armhf).
# Debian's cross compiler; its programs run under qemu's user-mode emulation,
# with the sysroot as their root for files.
#   DEBIAN_ARCH          the Debian architecture of the sysroot's packages
#   CROSS_PACKAGES       the host packages that build and run for it
set(DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/../sysroot.cmake)
set(CROSS_PACKAGES g++-arm-linux-gnueabihf ${qemu_package})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm${qemu_suffix} -L ${CMAKE_SYSROOT})
