# Installs the libraries, the public headers and the programs, and exports a
# CMake package so that an application can find_package(tolma) and link
# tolma::acsapi.
include(CMakePackageConfigHelpers)

set(TOLMA_EXPORTED_TARGETS "")
foreach(t IN ITEMS tolma_headers tolma_names tolma_common acsapi)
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
install(DIRECTORY ${PROJECT_SOURCE_DIR}/h/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tolma
        FILES_MATCHING PATTERN "*.h" PATTERN "*.def")

install(TARGETS apiprobe optlx pktlens holdproc ssisim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
