# What the CMake-script checks share, included by them: a headless run of a
# program through the test-only SDL layer, and the resolution block that
# snakes prints.

# resolution_block(W H VARIABLE): sets VARIABLE to what snakes prints for a
# display of W x H pixels.
function(resolution_block w h variable)
  string(ASCII 9 tab)
  set(${variable} "Résolution écran\n${tab}w : ${w}\n${tab}h : ${h}\n" PARENT_SCOPE)
endfunction()

# run_through_layer(PROGRAM LAYER WORK_DIR TRACE SIZE [VAR=VALUE...]): runs
# PROGRAM headless with SDL's offscreen driver, in WORK_DIR, with the layer
# LAYER recording its calls in TRACE, reporting a display of SIZE (WxH) and
# skipping its pauses, with the VAR=VALUE settings added; as a new user's
# first run, its runtime and cache folders are new and empty. Before PROGRAM
# come EMULATOR and TARGET_ENVIRONMENT, when the caller has them. Sets
# run_status, run_out and run_err.
function(run_through_layer program layer work_dir trace size)
  file(REMOVE_RECURSE ${work_dir}/runtime ${work_dir}/cache ${trace})
  file(MAKE_DIRECTORY ${work_dir}/runtime ${work_dir}/cache)
  # LD_PRELOAD splits its list at spaces and colons, which the folder's path
  # may hold: the layer is preloaded through a link in the folder, named from
  # there, where the program runs.
  file(CREATE_LINK ${layer} ${work_dir}/libsdl_layer.so SYMBOLIC)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=MESA_SHADER_CACHE_DIR --unset=MESA_GLSL_CACHE_DIR
      SDL_VIDEODRIVER=offscreen XDG_RUNTIME_DIR=${work_dir}/runtime XDG_CACHE_HOME=${work_dir}/cache
      ${TARGET_ENVIRONMENT} LD_PRELOAD=./libsdl_layer.so LAYER_TRACE=${trace} LAYER_DISPLAY=${size} LAYER_NO_DELAY=1
      ${ARGN} ${EMULATOR} ${program}
    WORKING_DIRECTORY ${work_dir} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
  set(run_status ${status} PARENT_SCOPE)
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
endfunction()
