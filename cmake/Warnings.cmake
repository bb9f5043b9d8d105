# tarvik_warnings(target): the project's warning set on one of its own targets.
function(tarvik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TARVIK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
