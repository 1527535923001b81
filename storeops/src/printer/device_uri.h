#pragma once

#include <toolbox/utility_structs/utility_enum.h>

#include <QString>

namespace storeops {

// How a CUPS queue reaches its printer, read from the queue's device URI.
struct PrinterAddress
{
    toolbox::utility_enum::PrinterType type = toolbox::utility_enum::Unsupported;
    QString localPort;
    QString networkAddress;
    QString networkPort;
};

PrinterAddress printerAddressFromDeviceUri(const QString& deviceUri);

} // namespace storeops
