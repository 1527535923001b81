#pragma once

#include <string_view>

// The libusb printers kivra_printer_rule writes rules for: the drivers pack's list, compiled in at build
// time. The helper runs as root for any local user, so it reads no list at run time, least of all one in
// the program folder, which is the user's own. Any thread.
namespace hostos::udev {

// Whether vendor:product (four lower-case hexadecimal digits each) is on the list.
bool isSupportedPrinter(std::string_view vendor, std::string_view product);

} // namespace hostos::udev
