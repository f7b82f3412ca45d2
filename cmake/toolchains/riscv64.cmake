# 64-bit RISC-V (riscv64), a Debian architecture since Debian 13.
# Debian's cross compiler, its programs run under qemu (cmake/emulated.cmake).
set(DEBIAN_ARCH riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/../emulated.cmake)
