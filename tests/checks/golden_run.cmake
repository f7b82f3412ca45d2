# One golden animation of snakes, played by the program as built, through
# the test-only layer built with it, headless with SDL's offscreen driver:
# every call against tests/golden/snakes-SIZE.trace. The run is a new user's
# first (an empty cache folder), with the layer taking values from the C
# library's rand(), which must not change a call. For another architecture
# the program runs through its toolchain's CMAKE_CROSSCOMPILING_EMULATOR,
# with its TARGET_ENVIRONMENT. Run by CTest:
#   cmake -DPROGRAM=... -DLAYER=... -DGOLDEN=... -DSIZE=WxH -DWORK_DIR=...
#         [-DEMULATOR=...] [-DTARGET_ENVIRONMENT=...] -P golden_run.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/runtime ${WORK_DIR}/cache)
# LD_PRELOAD splits its list at spaces and colons, which WORK_DIR's path may
# hold: the layer is preloaded through a link in WORK_DIR, named from there,
# where the program runs.
file(CREATE_LINK ${LAYER} ${WORK_DIR}/libsdl_layer.so SYMBOLIC)

set(trace ${WORK_DIR}/trace)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MESA_SHADER_CACHE_DIR --unset=MESA_GLSL_CACHE_DIR
    SDL_VIDEODRIVER=offscreen XDG_RUNTIME_DIR=${WORK_DIR}/runtime XDG_CACHE_HOME=${WORK_DIR}/cache ${TARGET_ENVIRONMENT}
    LD_PRELOAD=./libsdl_layer.so LAYER_TRACE=${trace} LAYER_DISPLAY=${SIZE} LAYER_NO_DELAY=1
    LAYER_TAKE_RAND=1 ${EMULATOR} ${PROGRAM}
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "snakes at ${SIZE} ended with status ${status}:\n${err}")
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

string(REGEX MATCH "^([0-9]+)x([0-9]+)$" size ${SIZE})
string(ASCII 9 tab)
set(block "Résolution écran\n${tab}w : ${CMAKE_MATCH_1}\n${tab}h : ${CMAKE_MATCH_2}\n")
if(NOT out STREQUAL block OR NOT err STREQUAL "")
  message(FATAL_ERROR "snakes at ${SIZE} printed \"${out}\" and said \"${err}\"")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
