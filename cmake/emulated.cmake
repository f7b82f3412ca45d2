# The toolchain file of the architectures whose programs run under qemu's
# user-mode emulation: Debian's cross compiler for the architecture, its
# programs run by qemu with the sysroot as their root for files. The
# architecture is DEBIAN_ARCH, which each one's preset (CMakePresets.json,
# inheriting "emulated") sets to its own name. Its host packages are listed
# in scripts/packages (arch-NAME).
#
# One architecture a line: its Debian name, its GNU triplet, CMake's name of
# its processor, qemu's name of it, and the first Debian release that has it.
# Another emulated architecture is a line here, its presets and its packages.
set(emulated_architectures
  "arm64     aarch64-linux-gnu      aarch64  aarch64  12"
  "armhf     arm-linux-gnueabihf    arm      arm      12"
  "ppc64el   powerpc64le-linux-gnu  ppc64le  ppc64le  12"
  "s390x     s390x-linux-gnu        s390x    s390x    12"
  "riscv64   riscv64-linux-gnu      riscv64  riscv64  13")

foreach(line IN LISTS emulated_architectures)
  string(REGEX REPLACE " +" ";" fields "${line}")
  list(GET fields 0 name)
  if(name STREQUAL DEBIAN_ARCH)
    list(GET fields 1 triplet)
    list(GET fields 2 processor)
    list(GET fields 3 qemu_cpu)
    list(GET fields 4 DEBIAN_SINCE)
  endif()
endforeach()
if(NOT triplet)
  message(FATAL_ERROR "No emulated architecture \"${DEBIAN_ARCH}\" in ${CMAKE_CURRENT_LIST_FILE}")
endif()
# The checks that CMake compiles read this file again, with DEBIAN_ARCH.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DEBIAN_ARCH)

#   DEBIAN_ARCH          the Debian architecture of the sysroot's packages
#   DEBIAN_SINCE         the first Debian release that has it
include(${CMAKE_CURRENT_LIST_DIR}/sysroot.cmake)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
# qemu's static user-mode emulator: qemu-user-static's qemu-CPU-static up to
# Debian 13, qemu-user's qemu-CPU after it.
find_program(qemu NAMES qemu-${qemu_cpu}-static qemu-${qemu_cpu})
if(NOT qemu)
  set(qemu qemu-${qemu_cpu})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L ${CMAKE_SYSROOT})
