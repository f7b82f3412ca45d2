# 64-bit big-endian IBM Z (s390x).
# Debian's cross compiler against s390x libraries unpacked into a sysroot,
# build-sysroot-s390x, which tests/arches.sh fills from Debian's packages
# when CMAKE_SYSROOT is set. They are not installed through multiarch: the
# archive this machine uses has no security updates for s390x, and multiarch
# needs the very same version of a library for every architecture.
#   DEBIAN_ARCH      the Debian architecture of the target libraries
#   CROSS_PACKAGES   the host packages that build for it
set(DEBIAN_ARCH s390x)
set(CROSS_PACKAGES g++-s390x-linux-gnu qemu-user-static)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
get_filename_component(CMAKE_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../../build-sysroot-s390x ABSOLUTE)
# Runs its programs (and the tests' programs) under qemu's user-mode
# emulation, with the sysroot as their root for files.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x-static -L ${CMAKE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
