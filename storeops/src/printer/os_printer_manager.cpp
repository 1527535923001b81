/*
 * Asks the print service for the spooler's queues and turns each one into a printer record with
 * the Printer loader. It keeps only the queues whose port gives them a print path, and returns
 * them in ascending name order.
 */
#include "printer/os_printer_manager.h"

#include "hostos/print/print_servics.h"
#include "storeops/printer/printer.h"

#include <QMap>

namespace storeops {

using hostos::print::PrintServics;
using toolbox::utility_enum::PrinterType;
using toolbox::utility_structs::PrinterInfo;

QList<PrinterInfo> OsPrinterManager::availableOSPrinterList(bool* listed)
{
    QList<PrintServics::SystemPrinterInfo> queues;
    // The service's answer is passed out before the loop, so a caller can tell an empty list from
    // a query that failed.
    const bool answered = PrintServics::printerInfo2List(queues);
    if (listed)
        *listed = answered;
    QMap<QString, PrinterInfo> byName;
    for (const PrintServics::SystemPrinterInfo& queue : queues) {
        PrinterInfo printer;
        Printer::loadDataFromPRINTER_INFO2(printer, &queue);
        // QMap::insert replaces an existing key, so when two queues share a name the later record
        // wins.
        byName.insert(printer.name(), printer);
    }
    QList<PrinterInfo> printers;
    for (const PrinterInfo& printer : byName) {
        // The loader sets Unsupported when the queue's device URI gives no local or network port
        // to print by.
        if (printer.type() != PrinterType::Unsupported)
            printers.append(printer);
    }
    return printers;
}

} // namespace storeops
