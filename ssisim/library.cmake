# The library profile keeps its state in an SQLite file.
find_package(SQLite3 REQUIRED)
target_link_libraries(ssisim_lib PRIVATE SQLite::SQLite3)
