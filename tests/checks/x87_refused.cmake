# The floating-point check is made again when the flags change: a folder
# configured before stops at its configure step once it is asked for x87
# arithmetic, rather than build another animation. Run by CTest:
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P x87_refused.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the first configure step failed:\n${said}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DCMAKE_CXX_FLAGS=-mfpmath=387
  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
# CMake folds a long message at its spaces, wherever a path puts them.
string(REGEX REPLACE "[ \n]+" " " unfolded "${said}")
if(status EQUAL 0 OR NOT unfolded MATCHES "FLT_EVAL_METHOD is not 0")
  message(FATAL_ERROR "reconfigured for x87 arithmetic, the configure step ended with status ${status}:\n${said}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
