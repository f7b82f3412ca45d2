# 64-bit RISC-V (riscv64), a Debian architecture since Debian 13.
# Debian's cross compiler; its programs run under qemu's user-mode emulation,
# with the sysroot as their root for files.
#   DEBIAN_ARCH          the Debian architecture of the sysroot's packages
#   DEBIAN_SINCE         the first Debian release that has it
#   CROSS_PACKAGES       the host packages that build and run for it
set(DEBIAN_ARCH riscv64)
set(DEBIAN_SINCE 13)
include(${CMAKE_CURRENT_LIST_DIR}/../sysroot.cmake)
set(CROSS_PACKAGES g++-riscv64-linux-gnu ${qemu_package})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CMAKE_LIBRARY_ARCHITECTURE riscv64-linux-gnu)
set(CMAKE_C_COMPILER riscv64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER riscv64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64${qemu_suffix} -L ${CMAKE_SYSROOT})
