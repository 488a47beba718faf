# The status server (--http): cpp-httplib serves, nlohmann-json writes and
# reads the API's documents.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(nlohmann_json REQUIRED)
find_package(Threads REQUIRED)
target_link_libraries(ssisim_lib PUBLIC PkgConfig::CPP_HTTPLIB nlohmann_json::nlohmann_json Threads::Threads)
