# The install components, each of which becomes one Debian package
# (cmake/Package.cmake); every install() rule names its component:
#
#   library      the shared library, under its SONAME     libacsapi0
#   development  headers, static libraries, the .so link,  libacsapi-dev
#                tolma.pc, the CMake package, acsapi(3)
#   tools        tlx, apiprobe, optlx, pktlens, holdproc,  tolma-tools
#                their man pages, tlx's completion, the
#                Wireshark dissector
#   simulator    ssisim, its man pages, its unit and        ssisim
#                /etc/default/ssisim
#
# and the debug information of the programs and the library, which CPack
# splits off into a package for each of the three that hold them
# (cmake/package_strip.cmake): libacsapi0-dbg, tolma-tools-dbg, ssisim-dbg.
set(TOLMA_PACKAGE_library libacsapi${PROJECT_VERSION_MAJOR})
set(TOLMA_PACKAGE_development libacsapi-dev)
set(TOLMA_PACKAGE_tools tolma-tools)
set(TOLMA_PACKAGE_simulator ssisim)
set(TOLMA_DEBUG_COMPONENTS "")
foreach(component IN ITEMS library tools simulator)
  set(TOLMA_PACKAGE_${component}_debug ${TOLMA_PACKAGE_${component}}-dbg)
  list(APPEND TOLMA_DEBUG_COMPONENTS ${component}_debug)
endforeach()
set(TOLMA_COMPONENTS library development tools simulator ${TOLMA_DEBUG_COMPONENTS})
