# Man pages: every docs/man/NAME.SECTION.scd becomes NAME.SECTION in
# build/man/ (scdoc), compressed for installation into share/man/manSECTION.
# TOLMA_MAN_PAGES lists the generated pages for the rendering test. A page
# goes with what it describes: acsapi(3) with the development files, the
# simulator's pages with the simulator, the others with the tools.
find_program(SCDOC_PROGRAM scdoc)
find_program(GZIP_PROGRAM gzip)
set(TOLMA_MAN_PAGES "")
file(GLOB TOLMA_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.scd)
if(TOLMA_MAN_SOURCES AND (NOT SCDOC_PROGRAM OR NOT GZIP_PROGRAM))
  message(WARNING "scdoc or gzip not found: the man pages are not built (scripts/install-deps installs them)")
elseif(TOLMA_MAN_SOURCES)
  set(outputs "")
  foreach(source IN LISTS TOLMA_MAN_SOURCES)
    get_filename_component(page ${source} NAME_WLE)  # NAME.SECTION
    if(NOT page MATCHES "\\.([1-9])$")
      message(FATAL_ERROR "${source}: a man page source is named NAME.SECTION.scd")
    endif()
    set(section ${CMAKE_MATCH_1})
    set(out ${PROJECT_BINARY_DIR}/man/${page})
    add_custom_command(OUTPUT ${out} ${out}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND sh -c "\"$0\" < \"$1\" > \"$2\" && \"$3\" -9 -n -c \"$2\" > \"$2.gz\""
              ${SCDOC_PROGRAM} ${source} ${out} ${GZIP_PROGRAM}
      DEPENDS ${source}
      COMMENT "Man page ${page}"
      VERBATIM)
    list(APPEND outputs ${out} ${out}.gz)
    list(APPEND TOLMA_MAN_PAGES ${out})
    if(page MATCHES "^acsapi\\.")
      set(component development)
    elseif(page MATCHES "^ssisim")
      set(component simulator)
    else()
      set(component tools)
    endif()
    install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${outputs})
endif()
