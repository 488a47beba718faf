# tolma_install_configured(TEMPLATE DESTINATION DIR COMPONENT NAME [RENAME FILE] [KEEP_EXISTING])
#
# Installs TEMPLATE with its @VARIABLES@ replaced, for files that name where
# the installation puts things (the unit's ExecStart, tolma.pc's prefix).
# The build's variables are replaced now; @TOLMA_INSTALL_PREFIX@ and
# @TOLMA_INSTALL_SYSCONFDIR@ when it is installed, by the prefix in force
# then (/usr in the Debian packages, PREFIX for cmake --install --prefix
# PREFIX) and its settings folder (/etc for /usr, else PREFIX/etc). DIR may
# name either as well. The file is named after TEMPLATE less ".in", or FILE.
# KEEP_EXISTING leaves a file that is already there alone (an
# administrator's settings).
set(TOLMA_CONFIGURED_INSTALL_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/configured_install.cmake.in)

function(tolma_install_configured template)
  cmake_parse_arguments(PARSE_ARGV 1 arg "KEEP_EXISTING" "DESTINATION;COMPONENT;RENAME" "")
  get_filename_component(name ${template} NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  if(arg_RENAME)
    set(name ${arg_RENAME})
  endif()
  set(TOLMA_INSTALL_PREFIX "@TOLMA_INSTALL_PREFIX@")
  set(TOLMA_INSTALL_SYSCONFDIR "@TOLMA_INSTALL_SYSCONFDIR@")
  set(staged ${PROJECT_BINARY_DIR}/configured/${name}.in)
  configure_file(${template} ${staged} @ONLY)

  set(TOLMA_STAGED ${staged})
  set(TOLMA_DESTINATION ${arg_DESTINATION})
  set(TOLMA_NAME ${name})
  set(TOLMA_KEEP_EXISTING ${arg_KEEP_EXISTING})
  set(script ${PROJECT_BINARY_DIR}/configured/install_${name}.cmake)
  configure_file(${TOLMA_CONFIGURED_INSTALL_SCRIPT} ${script} @ONLY)
  install(SCRIPT ${script} COMPONENT ${arg_COMPONENT})
endfunction()
