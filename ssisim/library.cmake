# The library profile keeps its state in an SQLite file.
find_package(SQLite3 REQUIRED)
target_link_libraries(ssisim_lib PRIVATE SQLite::SQLite3)

# The example inventory is built in as the library to start from when none is
# given.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/inventory.example SSISIM_BUILTIN_INVENTORY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/inventory_builtin.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/inventory_builtin.cpp @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/inventory.example)
target_sources(ssisim_lib PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/inventory_builtin.cpp)
