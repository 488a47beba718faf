# ssisim's rooms and the direction between them: a room links the rooms it
# uses, and its sources include headers of their own room and of those
# rooms, never of another. The program's entry (ssisim/*.cpp) may use all.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
set(SSISIM_ROOMS protocol gateway check library http)
set(SSISIM_USES_protocol "")
set(SSISIM_USES_gateway protocol)
set(SSISIM_USES_check protocol)
set(SSISIM_USES_library protocol)
set(SSISIM_USES_http gateway library protocol)

# Fails on an include of `room`'s sources that goes against the direction.
# At configure time for each room, and as the ssisim_rooms test:
#   cmake -DSSISIM_DIR=ssisim -P ssisim/rooms.cmake
function(ssisim_check_room_includes dir room)
  file(GLOB files ${dir}/${room}/*.cpp ${dir}/${room}/*.h)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
      if(target IN_LIST SSISIM_ROOMS AND NOT target STREQUAL room AND NOT target IN_LIST SSISIM_USES_${room})
        message(FATAL_ERROR "${file}: room ${room} may not include from ${target}/ "
                            "(it uses: ${SSISIM_USES_${room}})")
      endif()
    endforeach()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(room IN LISTS SSISIM_ROOMS)
    ssisim_check_room_includes(${SSISIM_DIR} ${room})
  endforeach()
endif()
