# 64-bit Arm (arm64).
# Debian's cross compiler against the arm64 libraries installed through
# multiarch (dpkg --add-architecture arm64).
#   DEBIAN_ARCH      the Debian architecture of the target libraries
#   CROSS_PACKAGES   the host packages that build for it
set(DEBIAN_ARCH arm64)
set(CROSS_PACKAGES g++-aarch64-linux-gnu qemu-user-static)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Runs its programs (and the tests' programs) under qemu's user-mode emulation.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
