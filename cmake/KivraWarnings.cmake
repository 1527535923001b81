# Every target of ours compiles with the same warnings; call on each one.
function(kivra_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KIVRA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
