# The plain build, with only SDL2 found (the plain preset): its configure
# step says what it leaves out, it installs the two programs with their
# desktop entries, icons, metainfo and manual pages and nothing else, and the
# installed snakes runs. Run by CTest:
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P plain_build.cmake
include(${CMAKE_CURRENT_LIST_DIR}/layer_run.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/runtime)

# fail TEXT FILE: stops the check, with what FILE holds.
function(fail text file)
  file(READ ${file} said)
  message(FATAL_ERROR "${text}:\n${said}")
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --preset plain -B ${WORK_DIR}/build
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status OUTPUT_FILE ${WORK_DIR}/configure.log
  ERROR_FILE ${WORK_DIR}/configure.log)
if(NOT status EQUAL 0)
  fail("the configure step failed" ${WORK_DIR}/configure.log)
endif()
file(STRINGS ${WORK_DIR}/configure.log skipped
  REGEX "^-- Not building the tests \\(install libgtest-dev and libx11-dev\\) and the frame benchmark")
if(NOT skipped)
  fail("the configure step did not say what it leaves out" ${WORK_DIR}/configure.log)
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE status
  OUTPUT_FILE ${WORK_DIR}/build.log ERROR_FILE ${WORK_DIR}/build.log)
if(NOT status EQUAL 0)
  fail("the build failed" ${WORK_DIR}/build.log)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${WORK_DIR}/prefix
  RESULT_VARIABLE status OUTPUT_QUIET)
file(GLOB_RECURSE installed RELATIVE ${WORK_DIR}/prefix ${WORK_DIR}/prefix/*)
list(SORT installed)
set(expected bin/landscape bin/snakes
  share/applications/landscape.desktop share/applications/snakes.desktop
  share/icons/hicolor/scalable/apps/landscape.svg share/icons/hicolor/scalable/apps/snakes.svg
  share/man/man6/landscape.6 share/man/man6/snakes.6
  share/metainfo/local.sdl_drawings.landscape.metainfo.xml share/metainfo/local.sdl_drawings.snakes.metainfo.xml)
if(NOT status EQUAL 0 OR NOT installed STREQUAL "${expected}")
  message(FATAL_ERROR "the install ended with status ${status} and installed: ${installed}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen XDG_RUNTIME_DIR=${WORK_DIR}/runtime
    XDG_CACHE_HOME=${WORK_DIR}/runtime ${WORK_DIR}/prefix/bin/snakes
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
resolution_block(1024 768 block)
if(NOT status EQUAL 0 OR NOT out STREQUAL block OR NOT err STREQUAL "")
  message(FATAL_ERROR "the installed snakes ended with status ${status}, printed \"${out}\" and said \"${err}\"")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
