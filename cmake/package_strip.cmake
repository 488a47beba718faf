# Run by CPack once the packages' files are in place (CPACK_PRE_BUILD_SCRIPTS),
# before it makes the packages: strips what Debian strips, as dh_strip does.
#
# - Each program and shared library of a component that has a debug
#   package (CPACK_TOLMA_DEBUG_PACKAGES: COMPONENT=DEBUG_COMPONENT pairs)
#   gives its debug information to that package, at
#   usr/lib/debug/.build-id/XX/REST.debug (the path gdb looks up by the
#   file's build id), and is stripped, keeping a link to it.
# - The static libraries lose their debug information; their symbols stay.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

function(st_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(failed)
    message(FATAL_ERROR "${ARGN}: ${err}")
  endif()
  set(st_output "${out}" PARENT_SCOPE)
endfunction()

foreach(pair IN LISTS CPACK_TOLMA_DEBUG_PACKAGES)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 component)
  list(GET pair 1 debug_component)
  if(NOT IS_DIRECTORY "${root}/${debug_component}")
    message(FATAL_ERROR "${debug_component}: no files installed, so no folder to put the debug information in")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/${component}/*")
  foreach(file IN LISTS files)
    if(IS_SYMLINK "${file}")
      continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    st_run(env LC_ALL=C "${CPACK_TOLMA_READELF}" -n "${file}")
    if(NOT st_output MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
      message(FATAL_ERROR "${file} has no build id")
    endif()
    set(debug_file "${root}/${debug_component}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
    get_filename_component(debug_dir "${debug_file}" DIRECTORY)
    file(MAKE_DIRECTORY "${debug_dir}")
    st_run("${CPACK_TOLMA_OBJCOPY}" --only-keep-debug --compress-debug-sections "${file}" "${debug_file}")
    file(CHMOD "${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(file MATCHES "\\.so(\\.[0-9]+)*$")
      st_run("${CPACK_TOLMA_STRIP}" --remove-section=.comment --remove-section=.note --strip-unneeded "${file}")
    else()
      st_run("${CPACK_TOLMA_STRIP}" --remove-section=.comment --remove-section=.note "${file}")
    endif()
    st_run("${CPACK_TOLMA_OBJCOPY}" "--add-gnu-debuglink=${debug_file}" "${file}")
  endforeach()
endforeach()

file(GLOB_RECURSE archives "${root}/*.a")
foreach(archive IN LISTS archives)
  st_run("${CPACK_TOLMA_STRIP}" --strip-debug --remove-section=.comment --remove-section=.note
         --enable-deterministic-archives "${archive}")
endforeach()
