# The floor programs of bench/compare.sh, built from the programs' recorded
# calls (by trace_to_source), must make those very calls again. Run by
# CTest in a build with the benchmark:
#   cmake -DBUILD_DIR=... -DLAYER=... -DWORK_DIR=... -P floor_replay.cmake
include(${CMAKE_CURRENT_LIST_DIR}/layer_run.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# record PROGRAM TRACE: runs PROGRAM headless at 1920 x 1080 through the
# layer, which records its calls in TRACE.
function(record program trace)
  run_through_layer(${program} ${LAYER} ${WORK_DIR} ${trace} 1920x1080)
  if(NOT run_status EQUAL 0)
    message(FATAL_ERROR "${program} ended with status ${run_status}:\n${run_err}")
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
