# cmake -DSUPPORTED_LIST=<file> -DRULES_FILE=<file> -P udev_rules.cmake
#
# Turns the list of supported libusb printers (the drivers pack's "libusb/supported", read as
# supported_list.cmake says) into udev rules that give the logged-in user and the lp group access to
# those printers, so that printing through libusb needs no elevation at run time. The package installs
# the result as /lib/udev/rules.d/70-kivra-printers.rules.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/supported_list.cmake)

if(NOT SUPPORTED_LIST OR NOT RULES_FILE)
  message(FATAL_ERROR "usage: cmake -DSUPPORTED_LIST=<file> -DRULES_FILE=<file> -P udev_rules.cmake")
endif()

kivra_read_supported_list("${SUPPORTED_LIST}" printers)
set(rules "# Generated from the supported libusb printer list; do not edit.\n")
foreach(printer IN LISTS printers)
  string(REPLACE ":" ";" ids "${printer}")
  list(GET ids 0 vendor)
  list(GET ids 1 product)
  string(APPEND rules "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"${vendor}\", "
    "ATTR{idProduct}==\"${product}\", MODE=\"0660\", GROUP=\"lp\", TAG+=\"uaccess\"\n")
endforeach()
file(WRITE "${RULES_FILE}" "${rules}")
