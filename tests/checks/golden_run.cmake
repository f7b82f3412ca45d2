# The golden animation of snakes at one display size, played by the program
# as built, through the test-only layer built with it, headless with SDL's
# offscreen driver: every call against tests/golden/snakes-SIZE.trace, and
# its resolution block. The run is a new user's first (an empty cache
# folder), with the layer taking values from the C library's rand() as a GL
# driver may, which must not change a call. For
# another architecture the program runs through its toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR, with its TARGET_ENVIRONMENT. Run by CTest in
# every build with the tests, and by the package's autopkgtest:
#   cmake -DPROGRAM=... -DLAYER=... -DGOLDEN=... -DSIZE=WxH -DWORK_DIR=...
#         [-DEMULATOR=...] [-DTARGET_ENVIRONMENT=...] -P golden_run.cmake
include(${CMAKE_CURRENT_LIST_DIR}/layer_run.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
string(REGEX MATCH "^([0-9]+)x([0-9]+)$" size ${SIZE})
resolution_block(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} block)

set(trace ${WORK_DIR}/trace)
run_through_layer(${PROGRAM} ${LAYER} ${WORK_DIR} ${trace} ${SIZE} LAYER_TAKE_RAND=1)
if(NOT run_status EQUAL 0)
  message(FATAL_ERROR "snakes at ${SIZE} ended with status ${run_status}:\n${run_err}")
endif()

# Where the trace departs from the golden one: its first call that differs.
if(NOT EXISTS ${trace})
  file(TOUCH ${trace})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GOLDEN} ${trace} RESULT_VARIABLE differ)
if(differ)
  file(STRINGS ${GOLDEN} golden)
  file(STRINGS ${trace} calls)
  list(LENGTH golden golden_length)
  list(LENGTH calls calls_length)
  set(line 0)
  while(line LESS golden_length AND line LESS calls_length)
    list(GET golden ${line} want)
    list(GET calls ${line} got)
    if(NOT want STREQUAL got)
      break()
    endif()
    math(EXPR line "${line} + 1")
  endwhile()
  set(want "(end)")
  set(got "(end)")
  if(line LESS golden_length)
    list(GET golden ${line} want)
  endif()
  if(line LESS calls_length)
    list(GET calls ${line} got)
  endif()
  math(EXPR shown "${line} + 1")
  message(FATAL_ERROR "snakes at ${SIZE} departs from ${GOLDEN} at call ${shown}: expected \"${want}\", "
    "got \"${got}\" (the whole trace is in ${trace})")
endif()

if(NOT run_out STREQUAL block OR NOT run_err STREQUAL "")
  message(FATAL_ERROR "snakes at ${SIZE} printed \"${run_out}\" and said \"${run_err}\"")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
