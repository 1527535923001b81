# kivra_add_icons(<out var> NAME <name> PREFIX <resource prefix> ICONS <svg> <resource name> <size> ...)
# Renders each SVG source (relative to the calling folder, or absolute) into a PNG of the size ("16" or
# "64x50") at build time and compiles the PNGs as the Qt resources "<prefix>/<resource name>" into one
# source file, whose path goes into <out var> for the targets of the calling folder. In a static
# library, Q_INIT_RESOURCE(<name>) keeps them. The artwork's sources are the SVG files; nothing rendered
# is kept in the tree.
function(kivra_add_icons out)
  cmake_parse_arguments(ARG "" "NAME;PREFIX" "ICONS" ${ARGN})
  set(target ${ARG_NAME})
  list(LENGTH ARG_ICONS count)
  math(EXPR remainder "${count} % 3")
  if(count EQUAL 0 OR NOT remainder EQUAL 0)
    message(FATAL_ERROR "kivra_add_icons(${target}): ICONS takes <svg> <resource name> <size> triples")
  endif()
  set(rendered_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(pngs)
  set(entries)
  math(EXPR last "${count} - 1")
  foreach(index RANGE 0 ${last} 3)
    math(EXPR name_index "${index} + 1")
    math(EXPR size_index "${index} + 2")
    list(GET ARG_ICONS ${index} svg)
    list(GET ARG_ICONS ${name_index} name)
    list(GET ARG_ICONS ${size_index} size)
    get_filename_component(svg ${svg} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(png ${rendered_dir}/${name})
    get_filename_component(png_dir ${png} DIRECTORY)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${png_dir}
      COMMAND kivra_icon_render ${svg} ${png} ${size}
      DEPENDS kivra_icon_render ${svg}
      COMMENT "Rendering ${name}"
      VERBATIM)
    list(APPEND pngs ${png})
    string(APPEND entries "    <file alias=\"${name}\">${png}</file>\n")
  endforeach()

  # Written only when its text changes, so that configuring again rebuilds nothing.
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${target}.qrc)
  file(CONFIGURE OUTPUT ${qrc} @ONLY
    CONTENT "<RCC>\n  <qresource prefix=\"${ARG_PREFIX}\">\n${entries}  </qresource>\n</RCC>\n")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/qrc_${target}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND Qt5::rcc --name ${target} -o ${source} ${qrc}
    DEPENDS ${qrc} ${pngs}
    COMMENT "Compiling the icons of ${target}"
    VERBATIM)
  set(${out} ${source} PARENT_SCOPE)
endfunction()
