# Shared by the toolchain files: the target's libraries come from a sysroot
# of Debian packages of DEBIAN_ARCH, unpacked by tests/gates/arches.sh into the
# user's cache folder, where every checkout finds it. Nothing of another
# architecture is installed on the machine itself.
if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(CMAKE_SYSROOT "$ENV{XDG_CACHE_HOME}/sdl-drawings/sysroots/${DEBIAN_ARCH}")
else()
  set(CMAKE_SYSROOT "$ENV{HOME}/.cache/sdl-drawings/sysroots/${DEBIAN_ARCH}")
endif()
# Libraries, headers and CMake packages from the sysroot alone; programs
# (the compilers, the emulator) from the machine. Debian's cross gcc also
# takes the C library's and the C++ library's headers and start files from
# its own /usr/<triplet>.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
