# Warnings for every target of the project, as an INTERFACE target.
add_library(tolma_warnings INTERFACE)
target_compile_options(tolma_warnings INTERFACE
  $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wformat=2>
  $<$<COMPILE_LANG_AND_ID:C,GNU,Clang>:-Wall -Wextra -Wpedantic -Wformat=2>)
if(TOLMA_WERROR)
  target_compile_options(tolma_warnings INTERFACE -Werror)
endif()
