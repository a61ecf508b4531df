# The stricter warnings for a library's own sources. PRIVATE, so that the tests and the headers of
# Qt or GoogleTest are not held to them; -Werror comes with the common options when ORTAX_WERROR
# is on.
function(ortax_strict_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -Wshadow -Wconversion -Wsign-conversion)
  endforeach()
endfunction()
