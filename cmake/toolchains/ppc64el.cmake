# 64-bit little-endian POWER (ppc64el).
# Debian's cross compiler against the ppc64el libraries installed through
# multiarch (dpkg --add-architecture ppc64el).
#   DEBIAN_ARCH      the Debian architecture of the target libraries
#   CROSS_PACKAGES   the host packages that build for it
set(DEBIAN_ARCH ppc64el)
set(CROSS_PACKAGES g++-powerpc64le-linux-gnu qemu-user-static)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc64le-linux-gnu)
set(CMAKE_C_COMPILER powerpc64le-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc64le-linux-gnu-g++)
# Runs its programs (and the tests' programs) under qemu's user-mode emulation.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le-static)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
