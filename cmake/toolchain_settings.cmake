# Prints what a toolchain file sets for tests/gates/arches.sh, one NAME=VALUE a
# line; a list gives one line for each of its items, so that an item may hold
# spaces:
#   cmake -DTOOLCHAIN=cmake/toolchains/i386.cmake -P cmake/toolchain_settings.cmake
#   cmake -DDEBIAN_ARCH=arm64 -DTOOLCHAIN=cmake/emulated.cmake -P cmake/toolchain_settings.cmake
include(${TOOLCHAIN})
foreach(name DEBIAN_ARCH DEBIAN_SINCE CMAKE_SYSROOT)
  foreach(item IN LISTS ${name})
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${name}=${item}")
  endforeach()
endforeach()
