# Generates the udev rules from a sample supported list and compares them with the expected rules.
cmake_minimum_required(VERSION 3.25)
set(generated "${WORK_DIR}/printers.rules")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSUPPORTED_LIST=${DATA_DIR}/libusb_supported.txt -DRULES_FILE=${generated}
          -P ${SCRIPT}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "udev_rules.cmake failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${generated} ${DATA_DIR}/expected_printers.rules
  RESULT_VARIABLE different)
if(different)
  file(READ "${generated}" text)
  message(FATAL_ERROR "unexpected rules:\n${text}")
endif()
