# multab_warnings(TARGET...): the warnings that this project's own code is
# built with, and -Werror under MULTAB_WERROR. Each target asks for them
# itself, so that a parent project's targets and flags are never touched.
function(multab_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast
      $<$<BOOL:${MULTAB_WERROR}>:-Werror>)
  endforeach()
endfunction()
