# tlx sim talks to the simulator's status server with cpp-httplib, and tlx
# exporter serves with it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TLX_CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(tlx_extras PRIVATE PkgConfig::TLX_CPP_HTTPLIB)
