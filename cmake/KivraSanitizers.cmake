# KIVRA_SANITIZE: the sanitizers every target is built with, as -fsanitize= takes them ("address,undefined",
# "thread"); empty for none. Undefined behaviour then ends the process at its first report. Code that
# cannot run under a sanitizer (a test that crashes on purpose) checks KIVRA_SANITIZED, defined then.
set(KIVRA_SANITIZE "" CACHE STRING "Sanitizers to build every target with, as -fsanitize= takes them")
if(KIVRA_SANITIZE)
  add_compile_options(-fsanitize=${KIVRA_SANITIZE} -fno-omit-frame-pointer)
  if(KIVRA_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  add_link_options(-fsanitize=${KIVRA_SANITIZE})
  add_compile_definitions(KIVRA_SANITIZED)
endif()

# kivra_note_sanitizer_deaths(<executable>): in a sanitized build, the program leaves a note when a
# sanitizer ends it (sanitizer_death_note.cpp). kivra_add_program and kivra_add_tests call it.
function(kivra_note_sanitizer_deaths target)
  if(KIVRA_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer_death_note.cpp)
  endif()
endfunction()
