# The systemd unit of ssisim and an example of its settings file
# (/etc/default/ssisim). The unit names the program where this installation
# puts it, so it is written at install time, for the prefix in force then
# (/usr in the Debian package, PREFIX for cmake --install --prefix PREFIX).
install(CODE "
  set(TOLMA_UNIT_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/ssisim.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/ssisim.service.in\" \"\${unit}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")
")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/ssisim.default DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
