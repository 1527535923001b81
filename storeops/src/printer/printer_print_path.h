#pragma once

#include "printer/print_path_if.h"

namespace storeops {

// The print queue's real paths: the printer's document conversion, libusb, the USB printing class
// and the CUPS spooler, each bounded by its own I/O time-outs and by the print's write limit.
class PrinterPrintPath : public PrintPathIF
{
public:
    hostos::print::Document buildDocument(const QByteArray& bytes) override;
    bool printByLibusb(const toolbox::utility_structs::PrinterInfo& printer,
        const hostos::print::Document& document, const hostos::print::WriteLimit& limit) override;
    bool printByUsbPrintSupport(const toolbox::utility_structs::PrinterInfo& printer,
        const hostos::print::Document& document, const hostos::print::WriteLimit& limit) override;
    bool printBySystemPrinter(const toolbox::utility_structs::PrinterInfo& printer,
        const hostos::print::Document& document, const hostos::print::WriteLimit& limit,
        const SpoolerCompletion& completion) override;
};

} // namespace storeops
