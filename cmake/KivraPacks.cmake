# kivra_pack_add(<pack> ENTRY <name in pack> FILE <file> [DEPENDS <target>...])
# Adds a file to a resource pack that the build writes into bin/Resources/<pack> (such as sorbane.pak).
# Any module may add entries; each pack is built once every module has been read.
function(kivra_pack_add pack)
  cmake_parse_arguments(ARG "" "ENTRY;FILE" "DEPENDS" ${ARGN})
  if(NOT ARG_ENTRY OR NOT ARG_FILE)
    message(FATAL_ERROR "kivra_pack_add(${pack}) needs ENTRY and FILE")
  endif()
  get_property(packs GLOBAL PROPERTY KIVRA_PACKS)
  if(NOT pack IN_LIST packs)
    set_property(GLOBAL APPEND PROPERTY KIVRA_PACKS ${pack})
  endif()
  set_property(GLOBAL APPEND PROPERTY KIVRA_PACK_ENTRIES_${pack} "${ARG_ENTRY}=${ARG_FILE}")
  set_property(GLOBAL APPEND PROPERTY KIVRA_PACK_FILES_${pack} "${ARG_FILE}")
  set_property(GLOBAL APPEND PROPERTY KIVRA_PACK_DEPENDS_${pack} ${ARG_DEPENDS})
endfunction()

function(kivra_build_packs)
  get_property(packs GLOBAL PROPERTY KIVRA_PACKS)
  foreach(pack IN LISTS packs)
    get_property(entries GLOBAL PROPERTY KIVRA_PACK_ENTRIES_${pack})
    get_property(files GLOBAL PROPERTY KIVRA_PACK_FILES_${pack})
    get_property(depends GLOBAL PROPERTY KIVRA_PACK_DEPENDS_${pack})
    set(output ${CMAKE_BINARY_DIR}/bin/Resources/${pack})
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/Resources
      COMMAND kivra_pack_builder ${output} ${entries}
      DEPENDS kivra_pack_builder ${files} ${depends}
      COMMENT "Packing ${pack}"
      VERBATIM)
    string(MAKE_C_IDENTIFIER "pack_${pack}" target)
    add_custom_target(${target} ALL DEPENDS ${output})
  endforeach()
endfunction()

# Runs after the last module of the top-level list has added its entries.
cmake_language(DEFER CALL kivra_build_packs)
