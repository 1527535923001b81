# kivra_add_tests(<module> [LABEL <label>] SOURCES a_test.cpp ... LIBS lib ... [INCLUDES <folder>...]
#                 [ENVIRONMENT VAR=value ...])
# One GoogleTest executable per module, its cases registered in CTest under the module's label. A
# module's second test program (one that needs a process set up differently) names the module's label.
# INCLUDES: more include folders (tests/ to reach tests/support/, src/ for private headers), relative to
# the module. Headers beside the sources are listed as kivra_add_library does (KivraTargets.cmake).
function(kivra_add_tests module)
  if(NOT KIVRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;ENVIRONMENT;INCLUDES" ${ARGN})
  set(target ${module}_tests)
  set(label ${module})
  if(ARG_LABEL)
    set(label ${ARG_LABEL})
  endif()
  _kivra_listed_headers(headers ${ARG_SOURCES})
  add_executable(${target} ${ARG_SOURCES} ${headers})
  _kivra_module_folders(folders ${ARG_INCLUDES})
  target_include_directories(${target} PRIVATE ${folders})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    KIVRA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    KIVRA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  kivra_set_warnings(${target})
  kivra_note_sanitizer_deaths(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

include(GoogleTest)
