/*
 * Implements the print queue's path interface by forwarding to Printer's static helpers and to
 * PrintServics. Each call returns that helper's success flag unchanged, and nothing here keeps
 * state.
 */
#include "printer/printer_print_path.h"

#include "hostos/print/print_servics.h"
#include "storeops/printer/printer.h"

namespace storeops {

using hostos::print::Document;
using hostos::print::WriteLimit;
using toolbox::utility_structs::PrinterInfo;

Document PrinterPrintPath::buildDocument(const QByteArray& bytes)
{
    return Printer::buildDocument(bytes);
}

bool PrinterPrintPath::printByLibusb(
    const PrinterInfo& printer, const Document& document, const WriteLimit& limit)
{
    return Printer::printDocByUsbPrinter(printer, document, limit);
}

bool PrinterPrintPath::printByUsbPrintSupport(
    const PrinterInfo& printer, const Document& document, const WriteLimit& limit)
{
    // The model of a printing-class printer holds its device instance id.
    return hostos::print::PrintServics::printByUsbPrintSupportPrinter(document, printer.model(), limit);
}

bool PrinterPrintPath::printBySystemPrinter(const PrinterInfo& printer, const Document& document,
    const WriteLimit& limit, const SpoolerCompletion& completion)
{
    // Printer takes the completion before the write limit, the reverse of this method's parameter
    // order.
    return Printer::printDocBySysPrinter(printer, document, completion, limit);
}

} // namespace storeops
