# kivra_pkg_check_modules(<prefix> <module>...): pkg_check_modules(<prefix> REQUIRED IMPORTED_TARGET ...)
# whose imported target PkgConfig::<prefix> is the same on every configure.
#
# CMake's FindPkgConfig turns a module's "-isystem <folder>" flags into include folders only on the
# configure that runs pkg-config; later configures take the flags from the cache as they stand and leave
# them as compile options. Every compile command of a target using such a module (libzmq brings
# "-isystem /usr/include/mit-krb5") then changed on the second configure of a build folder, and the
# whole tree was built again. Moving them here, on every configure, gives one form.
macro(kivra_pkg_check_modules prefix)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${ARGN})
  _kivra_isystem_flags_to_includes(PkgConfig::${prefix})
endmacro()

function(_kivra_isystem_flags_to_includes target)
  get_target_property(options ${target} INTERFACE_COMPILE_OPTIONS)
  if(NOT options)
    return()
  endif()
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT includes)
    set(includes)
  endif()
  set(kept)
  set(folder_follows FALSE)
  foreach(option IN LISTS options)
    if(folder_follows)
      list(APPEND includes ${option})
      set(folder_follows FALSE)
    elseif(option STREQUAL "-isystem")
      set(folder_follows TRUE)
    elseif(option MATCHES "^-isystem(.+)$")
      list(APPEND includes ${CMAKE_MATCH_1})
    else()
      list(APPEND kept ${option})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES includes)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_COMPILE_OPTIONS "${kept}")
endfunction()
