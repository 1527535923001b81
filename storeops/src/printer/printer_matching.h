#pragma once

#include "toolbox/utility_structs/printer_info.h"
#include "toolbox/utility_structs/utility_enum.h"

#include <QList>
#include <QMap>

// How the printers present now relate to the registered ones. A libusb printer is the same printer as
// any other libusb printer; a printing-class printer is known by its model (its device instance id);
// a spooler queue, local or network, by its name. Plain functions over values; any thread.
namespace storeops::printer_matching {

// Which way the printer list changed: bit PrinterDisconnected when a registered printer is gone or
// lost its connection, bit PrinterConnected when a printer appeared or got its connection. Only the
// presence of a libusb printer counts, not how many there are.
toolbox::utility_enum::PrinterModification checkPrinterModification(
    const QList<toolbox::utility_structs::PrinterInfo>& current,
    const QList<toolbox::utility_structs::PrinterInfo>& registered);

// For each collected printer that is a registered one, its new (collected) id to its old
// (registered) id.
QMap<int, int> newToOldIds(const QList<toolbox::utility_structs::PrinterInfo>& registered,
    const QList<toolbox::utility_structs::PrinterInfo>& collected);

} // namespace storeops::printer_matching
