# Warnings for every target of the project, as an INTERFACE target. The
# installed libraries link it only in their build interface
# ($<BUILD_INTERFACE:tolma_warnings>), so that the exported targets carry
# none of these flags into an application's build.
add_library(tolma_warnings INTERFACE)
target_compile_options(tolma_warnings INTERFACE
  $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wformat=2>
  $<$<COMPILE_LANG_AND_ID:C,GNU,Clang>:-Wall -Wextra -Wpedantic -Wformat=2>
  # Records hold fixed-width text fields (volume labels, socket names, user
  # ids) that are cut to their width by design; GCC's truncation warnings of
  # the optimising builds would flag every such copy.
  $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-format-truncation -Wno-stringop-truncation>
  $<$<COMPILE_LANG_AND_ID:C,GNU>:-Wno-format-truncation -Wno-stringop-truncation>)
if(TOLMA_WERROR)
  target_compile_options(tolma_warnings INTERFACE -Werror)
endif()
