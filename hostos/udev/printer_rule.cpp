/*
 * Builds the text parts of one printer's udev rule from its vendor and product id texts: the id
 * check and format, the rule's file name and content, the target folder and the udevadm commands.
 * Only isUsbIdText checks an id; the other builders paste their texts unchanged into names, rules
 * and command words.
 */
#include "printer_rule.h"

#include <cstdio>
#include <cstdlib>

namespace hostos::udev {

bool isUsbIdText(std::string_view text)
{
    if (text.size() != 4)
        return false;
    for (const char c : text) {
        // Upper-case digits are refused, so "001A" fails where "001a" passes, matching what
        // usbIdText writes.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string usbIdText(int id)
{
    if (id < 0 || id > 0xffff)
        return std::string();
    char text[5];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned int>(id));
    return text;
}

std::string ruleFileName(std::string_view vendor, std::string_view product)
{
    return "70-kivra-printer-" + std::string(vendor) + "-" + std::string(product) + ".rules";
}

std::string ruleText(std::string_view vendor, std::string_view product)
{
    return "# Access to one supported libusb receipt printer, written by kivra_printer_rule.\n"
           "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\""
        + std::string(vendor) + "\", ATTR{idProduct}==\"" + std::string(product)
        + "\", MODE=\"0660\", GROUP=\"lp\", TAG+=\"uaccess\"\n";
}

std::string rulesFolder()
{
    if (std::getenv("PKEXEC_UID") != nullptr)
        return std::string(kSystemRulesFolder);
    const char* folder = std::getenv("KIVRA_UDEV_RULES_DIR");
    // An empty KIVRA_UDEV_RULES_DIR counts as unset and falls back to the system folder.
    return folder != nullptr && folder[0] != '\0' ? std::string(folder) : std::string(kSystemRulesFolder);
}

std::vector<std::vector<std::string>> reloadCommands(
    std::string_view udevadm, std::string_view vendor, std::string_view product)
{
    const std::string program(udevadm);
    // Order matters: udev rereads its rules before the trigger makes it process devices again,
    // limited by the attr matches to this vendor and product.
    return { { program, "control", "--reload" },
        { program, "trigger", "--subsystem-match=usb", "--attr-match=idVendor=" + std::string(vendor),
            "--attr-match=idProduct=" + std::string(product) } };
}

} // namespace hostos::udev
