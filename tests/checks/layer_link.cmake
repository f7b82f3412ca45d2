# Shared by the checks that preload the test-only layer. LD_PRELOAD splits
# its list at spaces and colons, so the layer is reached through a link in a
# folder whose path has neither:
#   link_layer(LAYER WORK_DIR): sets layer_link to the link, in WORK_DIR or,
#   when WORK_DIR's path has a space or a colon, in a new folder in /tmp;
#   unlink_layer(): removes that folder, if one was made.
function(link_layer layer work_dir)
  set(dir ${work_dir})
  if(dir MATCHES "[ :]")
    string(RANDOM LENGTH 12 suffix)
    set(dir /tmp/sdl-layer-${suffix})
    set(layer_link_dir ${dir} PARENT_SCOPE)
  endif()
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${layer} ${dir}/libsdl_layer.so SYMBOLIC)
  set(layer_link ${dir}/libsdl_layer.so PARENT_SCOPE)
endfunction()

function(unlink_layer)
  if(layer_link_dir)
    file(REMOVE_RECURSE ${layer_link_dir})
  endif()
endfunction()
