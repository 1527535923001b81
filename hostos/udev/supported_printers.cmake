# cmake -DSUPPORTED_LIST=<file> -DTABLE_FILE=<file> -P supported_printers.cmake
#
# Turns the list of supported libusb printers (read as supported_list.cmake says) into the rows of the
# table compiled into kivra_printer_rule: { "vendor", "product" }, one printer a line. The file is
# rewritten only when its text changes.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/supported_list.cmake)

if(NOT SUPPORTED_LIST OR NOT TABLE_FILE)
  message(FATAL_ERROR "usage: cmake -DSUPPORTED_LIST=<file> -DTABLE_FILE=<file> -P supported_printers.cmake")
endif()

kivra_read_supported_list("${SUPPORTED_LIST}" printers)
set(rows "// Generated from ${SUPPORTED_LIST}; do not edit.\n")
foreach(printer IN LISTS printers)
  string(REPLACE ":" "\", \"" ids "${printer}")
  string(APPEND rows "{ \"${ids}\" },\n")
endforeach()
file(CONFIGURE OUTPUT "${TABLE_FILE}" CONTENT "${rows}" @ONLY)
