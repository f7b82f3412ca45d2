# 32-bit Arm with hardware floating point (armhf).
# Debian's cross compiler against the armhf libraries installed through
# multiarch (dpkg --add-architecture armhf).
#   DEBIAN_ARCH      the Debian architecture of the target libraries
#   CROSS_PACKAGES   the host packages that build for it
set(DEBIAN_ARCH armhf)
set(CROSS_PACKAGES g++-arm-linux-gnueabihf qemu-user-static)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# Runs its programs (and the tests' programs) under qemu's user-mode emulation.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
