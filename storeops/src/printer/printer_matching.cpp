/*
 * Decides whether the printers collected now differ from the registered ones, and pairs each
 * collected printer with the registered one it stands for. Both paths compare printers only within
 * one type, through isSamePrinter. Unsupported printers are never compared, so they never count as
 * a change and never get an old id.
 */
#include "printer/printer_matching.h"

#include <QString>

namespace storeops::printer_matching {

using toolbox::utility_enum::PrinterModification;
using toolbox::utility_enum::PrinterType;
using toolbox::utility_structs::PrinterInfo;

namespace {

QList<PrinterInfo> ofType(const QList<PrinterInfo>& printers, PrinterType type)
{
    QList<PrinterInfo> matching;
    for (const PrinterInfo& printer : printers) {
        if (printer.type() == type)
            matching.append(printer);
    }
    return matching;
}

// Both printers are of `type`.
bool isSamePrinter(const PrinterInfo& a, const PrinterInfo& b, PrinterType type)
{
    switch (type) {
    case PrinterType::Libusb:
        return true;
    case PrinterType::UsbPrintSupport:
        return a.model() == b.model();
    case PrinterType::Local:
    case PrinterType::Network:
        return a.name() == b.name();
    case PrinterType::Unsupported:
        break;
    }
    return false;
}

// Reports only appearance or disappearance: two libusb printers now against one registered is
// NoChange.
int libusbChange(const QList<PrinterInfo>& current, const QList<PrinterInfo>& registered)
{
    if (current.isEmpty() && !registered.isEmpty())
        return PrinterModification::PrinterDisconnected;
    if (!current.isEmpty() && registered.isEmpty())
        return PrinterModification::PrinterConnected;
    return PrinterModification::NoChange;
}

// Takes both lists by value. Each matched registered printer is removed from the local copy, so
// pairs form one to one, and whatever is left at the end was not found now. Example with Local
// queues: registered A (connected) and B, current A (disconnected) and C. A matches but its state
// changed, giving the Disconnected bit. C has no match, giving the Connected bit. B is left over,
// giving the Disconnected bit, so both bits are set.
int keyedChange(QList<PrinterInfo> current, QList<PrinterInfo> registered, PrinterType type)
{
    if (current.isEmpty())
        return registered.isEmpty() ? PrinterModification::NoChange
                                    : PrinterModification::PrinterDisconnected;
    if (registered.isEmpty())
        return PrinterModification::PrinterConnected;
    const bool tracksConnection = type == PrinterType::Local || type == PrinterType::Network;
    int change = PrinterModification::NoChange;
    for (const PrinterInfo& now : current) {
        int found = -1;
        for (int i = 0; i < registered.size() && found < 0; ++i) {
            if (isSamePrinter(now, registered.at(i), type))
                found = i;
        }
        if (found < 0) {
            change |= PrinterModification::PrinterConnected;
            continue;
        }
        if (tracksConnection && now.isConnected() != registered.at(found).isConnected())
            change |= now.isConnected() ? PrinterModification::PrinterConnected
                                        : PrinterModification::PrinterDisconnected;
        registered.removeAt(found);
    }
    if (!registered.isEmpty())
        change |= PrinterModification::PrinterDisconnected;
    return change;
}

} // namespace

PrinterModification checkPrinterModification(
    const QList<PrinterInfo>& current, const QList<PrinterInfo>& registered)
{
    int change = libusbChange(ofType(current, PrinterType::Libusb), ofType(registered, PrinterType::Libusb));
    for (PrinterType type : { PrinterType::UsbPrintSupport, PrinterType::Local, PrinterType::Network })
        change |= keyedChange(ofType(current, type), ofType(registered, type), type);
    return static_cast<PrinterModification>(change);
}

QMap<int, int> newToOldIds(const QList<PrinterInfo>& registered, const QList<PrinterInfo>& collected)
{
    QMap<int, int> ids;
    for (const PrinterInfo& old : registered) {
        for (const PrinterInfo& now : collected) {
            // For libusb, isSamePrinter always holds, so each collected libusb printer maps to
            // each registered one. When several are registered, QMap::insert keeps the last one's
            // id.
            if (now.type() == old.type() && isSamePrinter(now, old, old.type()))
                ids.insert(now.id(), old.id());
        }
    }
    return ids;
}

} // namespace storeops::printer_matching
