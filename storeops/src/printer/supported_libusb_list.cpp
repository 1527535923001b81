#include "supported_libusb_list.h"

#include <packreader/res_loader.h>

#include <QStringList>

namespace storeops {

using hostos::print::PrintServics;

// Example: "1a2b, 3c4d\r" loses its carriage return and space, splits into two parts, and gives
// vendor 0x1a2b and product 0x3c4d. "1,2,3" has three parts and is skipped. A part above ffff
// fails the 16-bit read.
QList<PrintServics::LibusbDevice> parseSupportedLibusbDevices(const QString& text)
{
    QList<PrintServics::LibusbDevice> devices;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.remove(QLatin1Char('\r')).remove(QLatin1Char(' '));
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char(','));
        if (parts.size() != 2)
            continue;
        bool vendorRead = false;
        bool productRead = false;
        const ushort vendorId = parts[0].toUShort(&vendorRead, 16);
        const ushort productId = parts[1].toUShort(&productRead, 16);
        if (vendorRead && productRead)
            devices.append({ vendorId, productId });
    }
    return devices;
}

QList<PrintServics::LibusbDevice> readSupportedLibusbDevices(resource::ResLoader& driversPack)
{
    return parseSupportedLibusbDevices(driversPack.getFileText(QStringLiteral("libusb/supported")));
}

} // namespace storeops
