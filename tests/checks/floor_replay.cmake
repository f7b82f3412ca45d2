# The floor programs of bench/compare.sh, built from the programs' recorded
# calls (by trace_to_source), must make those very calls again. Run by
# CTest in a build with the benchmark:
#   cmake -DBUILD_DIR=... -DLAYER=... -DWORK_DIR=... -P floor_replay.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/runtime)
# LD_PRELOAD splits its list at spaces and colons, which WORK_DIR's path may
# hold: the layer is preloaded through a link in WORK_DIR, named from there,
# where the program runs.
file(CREATE_LINK ${LAYER} ${WORK_DIR}/libsdl_layer.so SYMBOLIC)

# record PROGRAM TRACE: runs PROGRAM headless at 1920 x 1080 through the
# layer, which records its calls in TRACE.
function(record program trace)
  file(REMOVE ${trace})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen XDG_RUNTIME_DIR=${WORK_DIR}/runtime
      LD_PRELOAD=./libsdl_layer.so LAYER_TRACE=${trace} LAYER_DISPLAY=1920x1080 LAYER_NO_DELAY=1 ${program}
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} ended with status ${status}:\n${err}")
  endif()
endfunction()

foreach(program snakes landscape)
  record(${BUILD_DIR}/${program}/${program} ${BUILD_DIR}/bench/${program}.trace)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target floor_${program}
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "floor_${program} did not build:\n${said}")
  endif()
  record(${BUILD_DIR}/bench/floor_${program} ${WORK_DIR}/floor_${program}.trace)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILD_DIR}/bench/${program}.trace
    ${WORK_DIR}/floor_${program}.trace RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "floor_${program} does not make the calls that ${program} made")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
