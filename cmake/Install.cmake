# Installs the libraries, the public headers, the programs, the man pages, the
# license and the ssisim unit, and describes the library to CMake
# (find_package(tolma): tolma::acsapi static, tolma::acsapi_shared shared)
# and to pkg-config (tolma.pc, the shared library).
include(CMakePackageConfigHelpers)

# The headers a program that uses the client API includes, and those they
# include in turn; every other header in h/ is internal to the toolkit.
set(TOLMA_PUBLIC_HEADERS
  acsapi.h acsapi_response.h acs_query.h acs_responses.h be.h c_compat.h cl_names.h defs.h
  identifier.h ipc_header.h message_header.h command.def state.def status.def type.def)
list(TRANSFORM TOLMA_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/h/)
install(FILES ${TOLMA_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolma)

set(TOLMA_EXPORTED_TARGETS "")
foreach(t IN ITEMS tolma_headers tolma_names tolma_common acsapi acsapi_shared)
  if(TARGET ${t})
    list(APPEND TOLMA_EXPORTED_TARGETS ${t})
  endif()
endforeach()
if(TOLMA_EXPORTED_TARGETS)
  install(TARGETS ${TOLMA_EXPORTED_TARGETS} tolma_warnings EXPORT tolmaTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolma)
  install(EXPORT tolmaTargets NAMESPACE tolma:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tolma)
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tolmaConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/tolmaConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tolma)
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tolmaConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tolmaConfig.cmake
                ${CMAKE_CURRENT_BINARY_DIR}/tolmaConfigVersion.cmake
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tolma)
endif()

# pkg-config: the prefix is found from the file's own place, so the same file
# serves every install prefix and an unpacked package.
file(RELATIVE_PATH TOLMA_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TOLMA_PC_TO_PREFIX "${TOLMA_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolma.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tolma.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tolma.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS apiprobe optlx pktlens holdproc ssisim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(${CMAKE_CURRENT_LIST_DIR}/Manpages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SystemdUnit.cmake)
