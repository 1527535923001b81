#pragma once

#include <string>
#include <string_view>
#include <vector>

// The udev rule that gives the logged-in user (and the lp group) access to one libusb printer: what
// hostos asks for and the helper kivra_printer_rule writes as the administrator. Plain C++, so that the
// helper, which runs as root, loads nothing it does not need. Any thread.
namespace hostos::udev {

// A USB vendor or product id as sysfs and udev write it: exactly four lower-case hexadecimal digits.
bool isUsbIdText(std::string_view text);
// The id as such a text ("001a" for 26); empty for a number outside 0..0xffff.
std::string usbIdText(int id);

// "70-kivra-printer-<vendor>-<product>.rules": before the seat rules (73-) that act on the "uaccess" tag.
std::string ruleFileName(std::string_view vendor, std::string_view product);
// The whole file: a comment line and the device's rule, the line udev_rules.cmake writes for it.
std::string ruleText(std::string_view vendor, std::string_view product);

// udev's folder of the administrator's rules.
constexpr std::string_view kSystemRulesFolder = "/etc/udev/rules.d";
// The folder the rule goes to: kSystemRulesFolder, or the one the tests name in KIVRA_UDEV_RULES_DIR.
// The variable counts only outside pkexec (PKEXEC_UID unset): run through the prompt the helper writes
// into udev's folder whatever environment reached it.
std::string rulesFolder();

// The commands that make udev read its rules again and apply them to the device already plugged in,
// program path first.
std::vector<std::vector<std::string>> reloadCommands(
    std::string_view udevadm, std::string_view vendor, std::string_view product);

} // namespace hostos::udev
