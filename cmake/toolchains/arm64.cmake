# 64-bit Arm (arm64).
# Debian's cross compiler; its programs run under qemu's user-mode emulation,
# with the sysroot as their root for files.
#   DEBIAN_ARCH          the Debian architecture of the sysroot's packages
#   CROSS_PACKAGES       the host packages that build and run for it
set(DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/../sysroot.cmake)
set(CROSS_PACKAGES g++-aarch64-linux-gnu ${qemu_package})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64${qemu_suffix} -L ${CMAKE_SYSROOT})
