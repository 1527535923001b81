/*
 * Maps printer types and settings modes to and from their text names. One table serves both
 * directions of the printer type mapping.
 */
#include "toolbox/utility_structs/utility_enum.h"

namespace toolbox::utility_enum {
namespace {

struct PrinterTypeName
{
    PrinterType type;
    const char* text;
};

constexpr PrinterTypeName kPrinterTypeNames[] = {
    { Local, "local" },
    { Network, "network" },
    { Libusb, "libusb" },
    { UsbPrintSupport, "usb_print_support" },
};

} // namespace

PrinterType printerTypeFromText(const QString& text)
{
    for (const PrinterTypeName& name : kPrinterTypeNames) {
        if (text == QLatin1String(name.text))
            return name.type;
    }
    // Text not in the table, compared case-sensitively, gives Unsupported. Since "unsupported" is
    // not in the table either, printerTypeText's fallback reads back as Unsupported.
    return Unsupported;
}

QString printerTypeText(PrinterType type)
{
    for (const PrinterTypeName& name : kPrinterTypeNames) {
        if (type == name.type)
            return QLatin1String(name.text);
    }
    return QStringLiteral("unsupported");
}

PrinterSettingsMode printerSettingsModeFromText(const QString& text)
{
    // Only the exact text basis gives Basis; anything else, even empty text or a capitalized
    // Basis, gives Advance.
    return text == QLatin1String("basis") ? Basis : Advance;
}

QString printerSettingsModeText(PrinterSettingsMode mode)
{
    return mode == Basis ? QStringLiteral("basis") : QStringLiteral("advance");
}

} // namespace toolbox::utility_enum
