# 32-bit x86 (i386), built by gcc; its programs run natively on an amd64 host.
# Debian's cross compiler against the i386 libraries installed through
# multiarch (dpkg --add-architecture i386).
#   DEBIAN_ARCH      the Debian architecture of the target libraries
#   CROSS_PACKAGES   the host packages that build for it
set(DEBIAN_ARCH i386)
set(CROSS_PACKAGES g++-i686-linux-gnu)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
