# 32-bit x86 (i386), built by gcc. Its programs run natively on an amd64
# host, through the sysroot's own dynamic loader and libraries.
#   DEBIAN_ARCH          the Debian architecture of the sysroot's packages
#                        (its host packages: scripts/packages, arch-i386)
#   TARGET_ENVIRONMENT   what a program of the target needs in its environment
set(DEBIAN_ARCH i386)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
include(${CMAKE_CURRENT_LIST_DIR}/../sysroot.cmake)
# The programs name the machine's loader (/lib/ld-linux.so.2), which would
# take the machine's i386 libraries wherever they exist: they are started
# through the sysroot's loader instead, with the sysroot's library folders
# (libpulse's private libraries among them) and not the machine's cache.
set(sysroot_lib ${CMAKE_SYSROOT}/usr/lib/i386-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SYSROOT}/lib/ld-linux.so.2 --inhibit-cache
    --library-path ${CMAKE_SYSROOT}/lib/i386-linux-gnu:${sysroot_lib}:${sysroot_lib}/pulseaudio)
# Mesa's software driver and EGL vendor file from the sysroot, not the
# machine's.
set(TARGET_ENVIRONMENT LIBGL_DRIVERS_PATH=${sysroot_lib}/dri
    __EGL_VENDOR_LIBRARY_FILENAMES=${CMAKE_SYSROOT}/usr/share/glvnd/egl_vendor.d/50_mesa.json)
