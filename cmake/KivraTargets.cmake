# One helper per kind of target: kivra_add_library, kivra_add_program, and kivra_add_tests (in
# KivraTesting.cmake). Each sets the target's include folders and warnings and lists every header
# beside its sources: the headers under the module's include/ and those in the folder of each source.
# AUTOMOC reads only listed files, so an unlisted Q_OBJECT header would fail to link with a missing
# vtable. A header is listed for the first target of its folder (CMakeLists.txt) that reaches it, so a
# program built on a library of the same folder does not compile the library's moc code twice.
#
# Folders are relative to the module (the folder of the calling CMakeLists.txt) or absolute.

# kivra_add_library(<name> SHARED|STATIC|OBJECT [TESTS_ONLY] SOURCES <file>...
#                   [PUBLIC_LIBS <lib>...] [PRIVATE_LIBS <lib>...] [INTERFACE_LIBS <lib>...]
#                   [PUBLIC_INCLUDES <folder>...] [PRIVATE_INCLUDES <folder>...])
# include/ is a public include folder and src/ a private one, when they exist. TESTS_ONLY: a helper
# library of the tests, left out when the tests are not built.
function(kivra_add_library name type)
  cmake_parse_arguments(ARG "TESTS_ONLY" ""
    "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INTERFACE_LIBS;PUBLIC_INCLUDES;PRIVATE_INCLUDES" ${ARGN})
  if(ARG_TESTS_ONLY AND NOT KIVRA_BUILD_TESTS)
    return()
  endif()
  _kivra_listed_headers(headers ${ARG_SOURCES})
  add_library(${name} ${type} ${ARG_SOURCES} ${headers})
  _kivra_module_folders(public ${ARG_PUBLIC_INCLUDES})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    list(PREPEND public ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  _kivra_module_folders(private ${ARG_PRIVATE_INCLUDES})
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(EXISTS ${src} AND NOT src IN_LIST public)
    list(PREPEND private ${src})
  endif()
  target_include_directories(${name} PUBLIC ${public} PRIVATE ${private})
  target_link_libraries(${name}
    PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS} INTERFACE ${ARG_INTERFACE_LIBS})
  kivra_set_warnings(${name})
endfunction()

# kivra_add_program(<name> SOURCES <file>... [LIBS <lib>...] [INCLUDES <folder>...])
# src/ is an include folder, when it exists.
function(kivra_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  _kivra_listed_headers(headers ${ARG_SOURCES})
  add_executable(${name} ${ARG_SOURCES} ${headers})
  _kivra_module_folders(folders ${ARG_INCLUDES})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src)
    list(PREPEND folders ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()
  target_include_directories(${name} PRIVATE ${folders})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  kivra_set_warnings(${name})
  kivra_note_sanitizer_deaths(${name})
endfunction()

# The folders as absolute paths.
function(_kivra_module_folders out)
  set(folders)
  foreach(folder IN LISTS ARGN)
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND folders ${folder})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# The headers to add to a target of these sources: those under include/ and those beside each source
# in the module's own folders (generated sources have none), less the ones an earlier target of this
# folder listed. The sources themselves count as listed.
function(_kivra_listed_headers out)
  set(module ${CMAKE_CURRENT_SOURCE_DIR})
  set(found)
  if(EXISTS ${module}/include)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${module}/include/*.h)
  endif()
  set(sources)
  foreach(source IN LISTS ARGN)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${module})
    list(APPEND sources ${source})
    string(FIND "${source}" "${module}/" at)
    if(at EQUAL 0)
      get_filename_component(folder ${source} DIRECTORY)
      file(GLOB beside CONFIGURE_DEPENDS ${folder}/*.h)
      list(APPEND found ${beside})
    endif()
  endforeach()
  get_property(listed DIRECTORY PROPERTY KIVRA_LISTED_HEADERS)
  set(headers)
  foreach(header IN LISTS found)
    if(NOT header IN_LIST listed AND NOT header IN_LIST sources AND NOT header IN_LIST headers)
      list(APPEND headers ${header})
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY KIVRA_LISTED_HEADERS ${headers} ${sources})
  set(${out} ${headers} PARENT_SCOPE)
endfunction()
