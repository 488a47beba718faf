# The hardening that Debian builds its packages with (dpkg-buildflags with
# hardening=+all): fortified libc calls, stack protector, position-independent
# executables, full RELRO with bind-now, and format strings checked. The
# build paths are mapped to relative ones, so that neither the programs'
# debug information nor the static libraries carry the folder they were
# built in. Fortification needs the optimiser: the release preset turns this
# on with RelWithDebInfo.
option(TOLMA_HARDENING "Build with Debian's hardening flags (needs an optimising build type)" OFF)

if(TOLMA_HARDENING)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "TOLMA_HARDENING: the flags are those of GCC and Clang")
  endif()
  if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR CMAKE_BUILD_TYPE STREQUAL "")
    message(FATAL_ERROR "TOLMA_HARDENING needs an optimising build type (RelWithDebInfo or Release), "
                        "not '${CMAKE_BUILD_TYPE}': fortified calls are made by the optimiser")
  endif()
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  # CMAKE_POSITION_INDEPENDENT_CODE (set by the project) then makes the
  # executables PIE.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong
                      -Wformat -Werror=format-security
                      -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
