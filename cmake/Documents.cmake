# The guides the man pages name, each in the documentation folder of the
# package whose programs it describes (share/doc/PACKAGE, where Debian looks
# for a package's documents). tlx's own guide goes with tlx
# (tlx/CMakeLists.txt).
set(TOLMA_GUIDES_simulator ssisim.md ssisim-http.md inventory.md)
set(TOLMA_GUIDES_tools traces.md backup-software.md)
set(TOLMA_GUIDES_development responses.md)
foreach(component IN ITEMS simulator tools development)
  list(TRANSFORM TOLMA_GUIDES_${component} PREPEND ${PROJECT_SOURCE_DIR}/docs/ OUTPUT_VARIABLE guides)
  install(FILES ${guides} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TOLMA_PACKAGE_${component}}
          COMPONENT ${component})
endforeach()
