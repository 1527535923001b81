# cmake -DSUPPORTED_LIST=<file> -DRULES_FILE=<file> -P udev_rules.cmake
#
# Turns the list of supported libusb printers (one "vendor,product" line each, hexadecimal ids, spaces
# ignored; the drivers pack's "libusb/supported") into udev rules that give the logged-in user and the
# lp group access to those printers, so that printing through libusb needs no elevation at run time.
# The package installs the result as /lib/udev/rules.d/70-kivra-printers.rules.
cmake_minimum_required(VERSION 3.25)

if(NOT SUPPORTED_LIST OR NOT RULES_FILE)
  message(FATAL_ERROR "usage: cmake -DSUPPORTED_LIST=<file> -DRULES_FILE=<file> -P udev_rules.cmake")
endif()

function(four_hex_digits text result)
  string(TOLOWER "${text}" text)
  string(LENGTH "${text}" length)
  while(length LESS 4)
    string(PREPEND text "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

file(STRINGS "${SUPPORTED_LIST}" lines)
set(rules "# Generated from the supported libusb printer list; do not edit.\n")
set(seen "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "[ \r\n]" "" line "${line}")
  if(NOT line MATCHES "^([0-9A-Fa-f]+),([0-9A-Fa-f]+)$")
    continue()
  endif()
  set(vendor "${CMAKE_MATCH_1}")
  set(product "${CMAKE_MATCH_2}")
  four_hex_digits("${vendor}" vendor)
  four_hex_digits("${product}" product)
  string(LENGTH "${vendor}${product}" length)
  if(NOT length EQUAL 8 OR "${vendor}:${product}" IN_LIST seen)
    continue()
  endif()
  list(APPEND seen "${vendor}:${product}")
  string(APPEND rules "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"${vendor}\", "
    "ATTR{idProduct}==\"${product}\", MODE=\"0660\", GROUP=\"lp\", TAG+=\"uaccess\"\n")
endforeach()
file(WRITE "${RULES_FILE}" "${rules}")
