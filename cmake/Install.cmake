# Installs the libraries, the public headers, the programs, the man pages, the
# guides they name and the ssisim unit, and describes the library to CMake (find_package(tolma):
# tolma::acsapi static, tolma::acsapi_shared shared) and to pkg-config
# (tolma.pc, the shared library).
#
# Each file belongs to one install component, and each component becomes one
# Debian package (cmake/Package.cmake; the components and their packages:
# cmake/Components.cmake).
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/ConfiguredInstall.cmake)


# The headers a program that uses the client API includes, and those they
# include in turn; every other header in h/ is internal to the toolkit.
set(TOLMA_PUBLIC_HEADERS
  acsapi.h acsapi_response.h acs_query.h acs_responses.h be.h c_compat.h cl_names.h defs.h
  identifier.h ipc_header.h message_header.h command.def state.def status.def type.def)
list(TRANSFORM TOLMA_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/h/)
install(FILES ${TOLMA_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolma COMPONENT development)

# The libraries. Their warning flags stay in this build (they link
# tolma_warnings only in the build interface), so the exported targets carry
# none of them, and no -Werror, into an application's build.
install(TARGETS acsapi_shared EXPORT tolmaTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
set(TOLMA_STATIC_LIBRARIES tolma_names tolma_common acsapi)
install(TARGETS tolma_headers ${TOLMA_STATIC_LIBRARIES} EXPORT tolmaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolma)
install(EXPORT tolmaTargets NAMESPACE tolma:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tolma COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tolmaConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tolmaConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tolma)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tolmaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tolmaConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/tolmaConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tolma COMPONENT development)

# pkg-config, with the prefix of the installation written out.
tolma_install_configured(${CMAKE_CURRENT_LIST_DIR}/tolma.pc.in
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

install(TARGETS apiprobe optlx pktlens holdproc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(TARGETS ssisim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator)

# Each package's license and changelog, in its own documentation folder.
configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/changelog ${PROJECT_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9 -n -f -k ${PROJECT_BINARY_DIR}/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
foreach(component IN LISTS TOLMA_COMPONENTS)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TOLMA_PACKAGE_${component}} COMPONENT ${component})
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/Manpages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Documents.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SystemdUnit.cmake)
