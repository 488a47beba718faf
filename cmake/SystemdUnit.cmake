# The systemd unit of ssisim and its settings file, /etc/default/ssisim (for
# the prefix /usr; PREFIX/etc/default/ssisim for another, which the unit then
# reads). The unit names the program where this installation puts it.
tolma_install_configured(${PROJECT_SOURCE_DIR}/packaging/ssisim.service.in
  DESTINATION lib/systemd/system COMPONENT simulator)
tolma_install_configured(${PROJECT_SOURCE_DIR}/packaging/ssisim.default
  DESTINATION @TOLMA_INSTALL_SYSCONFDIR@/default RENAME ssisim COMPONENT simulator KEEP_EXISTING)
# The unit of tlx exporter and its settings file, /etc/default/tlx-exporter,
# in the tools package.
tolma_install_configured(${PROJECT_SOURCE_DIR}/packaging/tlx-exporter.service.in
  DESTINATION lib/systemd/system COMPONENT tools)
tolma_install_configured(${PROJECT_SOURCE_DIR}/packaging/tlx-exporter.default
  DESTINATION @TOLMA_INSTALL_SYSCONFDIR@/default RENAME tlx-exporter COMPONENT tools KEEP_EXISTING)
