# Read by cpack before it makes the packages (CPACK_PROJECT_CONFIG_FILE):
# the shared library's package depends on what dpkg-shlibdeps finds that
# the built library needs (CPack is not asked to, see Package.cmake).
if(NOT EXISTS "${CPACK_TOLMA_SHARED_LIBRARY}")
  message(FATAL_ERROR "${CPACK_TOLMA_SHARED_LIBRARY} is not built: build the tree before cpack")
endif()
set(work "${CPACK_TOLMA_SHLIBDEPS_DIR}")
file(MAKE_DIRECTORY "${work}/debian")
file(TOUCH "${work}/debian/control")
execute_process(COMMAND dpkg-shlibdeps -O "-e${CPACK_TOLMA_SHARED_LIBRARY}"
                WORKING_DIRECTORY "${work}" RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(failed OR NOT out MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "dpkg-shlibdeps on ${CPACK_TOLMA_SHARED_LIBRARY} failed: ${err}")
endif()
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
