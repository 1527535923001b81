#pragma once

#include <hostos/print/print_servics.h>

#include <QList>
#include <QString>

namespace resource {
class ResLoader;
}

namespace storeops {

// The text of "libusb/supported": one device a line, "vendor,product" in hexadecimal (a "0x" prefix
// allowed), spaces ignored. Lines without exactly two parts and pairs that do not read as 16-bit
// hexadecimal ids are passed over.
QList<hostos::print::PrintServics::LibusbDevice> parseSupportedLibusbDevices(const QString& text);
QList<hostos::print::PrintServics::LibusbDevice> readSupportedLibusbDevices(resource::ResLoader& driversPack);

} // namespace storeops
