# kivra_add_tests(<module> [LABEL <label>] SOURCES a_test.cpp ... LIBS lib ...)
# One GoogleTest executable per module, its cases registered in CTest under the module's label. A
# module's second test program (one that needs a process set up differently) names the module's label.
function(kivra_add_tests module)
  if(NOT KIVRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  set(target ${module}_tests)
  set(label ${module})
  if(ARG_LABEL)
    set(label ${ARG_LABEL})
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    KIVRA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    KIVRA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  kivra_set_warnings(${target})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

include(GoogleTest)
