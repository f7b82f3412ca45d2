# Shared by the toolchain files: the target's libraries come from a sysroot
# of Debian packages of DEBIAN_ARCH, unpacked by tests/arches.sh into the
# user's cache folder, where every checkout finds it. Nothing of another
# architecture is installed on the machine itself.
if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(CMAKE_SYSROOT "$ENV{XDG_CACHE_HOME}/sdl-drawings/sysroots/${DEBIAN_ARCH}")
else()
  set(CMAKE_SYSROOT "$ENV{HOME}/.cache/sdl-drawings/sysroots/${DEBIAN_ARCH}")
endif()
# qemu's static user-mode emulators: up to Debian 13 the package
# qemu-user-static, with programs named qemu-ARCH-static; in later releases
# qemu-user itself ships them, as qemu-ARCH. The machine's release says which.
set(qemu_package qemu-user)
set(qemu_suffix "")
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release debian_version REGEX "^VERSION_ID=")
  string(REGEX REPLACE "^VERSION_ID=\"?([0-9]+).*" "\\1" debian_version "${debian_version}")
  if(debian_version MATCHES "^[0-9]+$" AND debian_version LESS_EQUAL 13)
    set(qemu_package qemu-user-static)
    set(qemu_suffix -static)
  endif()
endif()
# Libraries, headers and CMake packages from the sysroot alone; programs
# (the compilers, the emulator) from the machine. Debian's cross gcc also
# takes the C library's and the C++ library's headers and start files from
# its own /usr/<triplet>.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
