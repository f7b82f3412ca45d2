# Prints what a toolchain file sets for tests/arches.sh, one NAME=VALUE a
# line, lists joined by spaces:
#   cmake -DTOOLCHAIN=cmake/toolchains/arm64.cmake -P cmake/toolchain_settings.cmake
include(${TOOLCHAIN})
foreach(name DEBIAN_ARCH CROSS_PACKAGES CMAKE_CROSSCOMPILING_EMULATOR CMAKE_SYSROOT)
  list(JOIN ${name} " " value)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${name}=${value}")
endforeach()
