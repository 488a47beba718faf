# The Debian packages (cpack, or scripts/package for the release build): one
# for each install component (cmake/Install.cmake), under /usr, with their
# dependencies found by dpkg-shlibdeps, and a -dbg package of the debug
# information split off the programs and the library of each package that
# has them (the release preset builds them with it, RelWithDebInfo).
#
# CPack rather than debhelper: the install rules are the one list of what
# goes where, and the packages come from the same build tree as a plain
# cmake --install, without a debian/ tree that would list it all again.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolma)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tolma developers")
set(CPACK_PACKAGE_CONTACT "The tolma developers <tolma-dev@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs and the shared library are stripped when their debug
# information is split off, and the static libraries, by package_strip.cmake
# (CPack's own -dbgsym packages list their files by absolute paths in
# md5sums, and CPACK_STRIP_FILES would strip before the split).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE tolma)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_strip.cmake)
set(CPACK_TOLMA_STRIP ${CMAKE_STRIP})
set(CPACK_TOLMA_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_TOLMA_READELF ${CMAKE_READELF})
set(CPACK_TOLMA_DEBUG_PACKAGES "")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${TOLMA_COMPONENTS})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
foreach(component IN LISTS TOLMA_COMPONENTS)
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${TOLMA_PACKAGE_${component}})
endforeach()

set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
  "client API library for automated tape library servers
The client API library of tolma: the requests an application sends to the
SSI gateway of an automated tape library server (mount, dismount, enter,
eject, lock, vary, audit, queries and more) and the acknowledgements and
responses it reads back, in packet versions 2 to 4.
.
This package holds the shared library.")
# The library's shlibs file and the trigger that updates the linker's cache
# are its own: where CPack finds a shared library (with shlibdeps or shlibs
# on) it writes postinst and postrm scripts that call ldconfig, which Debian
# has replaced with the trigger. So its dependencies are found at cpack time
# by package_config.cmake, with dpkg-shlibdeps as for the other packages.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS OFF)
configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/shlibs.in ${PROJECT_BINARY_DIR}/deb/shlibs @ONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/shlibs
    ${PROJECT_SOURCE_DIR}/packaging/deb/triggers)
set(CPACK_TOLMA_PACKAGE_CONFIG ${CMAKE_CURRENT_LIST_DIR}/package_config.cmake)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/deb/project_config.cmake CONTENT
  "set(CPACK_TOLMA_SHARED_LIBRARY \"$<TARGET_FILE:acsapi_shared>\")
set(CPACK_TOLMA_SHLIBDEPS_DIR \"${PROJECT_BINARY_DIR}/deb/shlibdeps\")\ninclude(\"\${CPACK_TOLMA_PACKAGE_CONFIG}\")\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/deb/project_config.cmake)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "client API library for automated tape library servers (development files)
The client API library of tolma: the requests an application sends to the
SSI gateway of an automated tape library server and the responses it reads
back.
.
This package holds the C99 and C++ headers, the static libraries, the
pkg-config file (tolma), the CMake package (find_package(tolma)) and the
manual page acsapi(3).")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "programs for automated tape library servers
The programs of tolma: tlx, the operator's command (queries, mounts,
cartridges, locks, the media changer interface of backup software); the
test driver apiprobe; the mount utility optlx; the packet trace decoder
pktlens; the test parent holdproc; and a Wireshark dissector of the
protocol. tlx exporter serves the library's state to Prometheus; it comes
with a systemd unit (tlx-exporter.service, not enabled) whose settings are
in /etc/default/tlx-exporter.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/deb/tools/conffiles ${PROJECT_SOURCE_DIR}/packaging/deb/tools/postinst
  ${PROJECT_SOURCE_DIR}/packaging/deb/tools/postrm)

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION
  "simulated SSI gateway and tape library server
ssisim answers the requests of the tolma client API as the SSI gateway of
an automated tape library server would, from a library of its own kept in
an SQLite file, with an event logger, packet traces and an optional status
page on the loopback address. It comes with a systemd unit (ssisim.service,
not enabled) whose settings are in /etc/default/ssisim.")
foreach(debug_component IN LISTS TOLMA_DEBUG_COMPONENTS)
  string(REGEX REPLACE "_debug$" "" component ${debug_component})
  string(TOUPPER ${debug_component} c)
  list(APPEND CPACK_TOLMA_DEBUG_PACKAGES ${component}=${debug_component})
  set(CPACK_COMPONENT_${c}_DEPENDS ${component})
  set(CPACK_DEBIAN_${c}_PACKAGE_SECTION debug)
  set(CPACK_DEBIAN_${c}_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_COMPONENT_${c}_DESCRIPTION "debug information of ${TOLMA_PACKAGE_${component}}
The debug information of the programs and libraries of the package
${TOLMA_PACKAGE_${component}}, by build id, for debuggers and crash reports.")
endforeach()

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/deb/conffiles ${PROJECT_SOURCE_DIR}/packaging/deb/postinst
  ${PROJECT_SOURCE_DIR}/packaging/deb/postrm)
include(CPack)
