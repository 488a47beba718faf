# The systemd unit of ssisim and an example of its settings file
# (/etc/default/ssisim), for the installed program at BINDIR.
if(TARGET ssisim)
  if(NOT DEFINED CPACK_PACKAGING_INSTALL_PREFIX)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  endif()
  # Units are read from the package's tree, where the program is installed
  # under the packaging prefix.
  set(TOLMA_UNIT_BINDIR ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/ssisim.service.in ${PROJECT_BINARY_DIR}/ssisim.service @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/ssisim.service DESTINATION lib/systemd/system)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/ssisim.default DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()
