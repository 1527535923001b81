#pragma once

#include "hostos/print/document.h"
#include "hostos/print/write_limit.h"
#include "toolbox/utility_structs/printer_info.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace storeops {

// How the print queue turns receipt bytes into a printer's document and sends it by the printer's
// path. `buildDocument` is called on the thread that queues a receipt; the print calls on the print
// threads, several at once (one per printer). A print call sends nothing more once its `limit` is
// over and then comes back soon (its path's I/O bound); another thread may end the limit meanwhile.
class PrintPathIF
{
public:
    using SpoolerCompletion = std::function<void(int jobId, const QString& printerName, bool printed)>;

    virtual ~PrintPathIF() = default;

    virtual hostos::print::Document buildDocument(const QByteArray& bytes) = 0;
    // True when the libusb printer took every byte.
    virtual bool printByLibusb(const toolbox::utility_structs::PrinterInfo& printer,
        const hostos::print::Document& document, const hostos::print::WriteLimit& limit)
        = 0;
    // True when the printing-class printer whose instance id the record's model holds took every byte.
    virtual bool printByUsbPrintSupport(const toolbox::utility_structs::PrinterInfo& printer,
        const hostos::print::Document& document, const hostos::print::WriteLimit& limit)
        = 0;
    // Hands the document to the spooler queue the record names. True when it was handed over: then
    // `completion` is called once later, on another thread, with the job's outcome (a hand-over cut
    // short by the limit cancels its job and is reported not printed). False when the queue refused
    // it at once; then `completion` is never called.
    virtual bool printBySystemPrinter(const toolbox::utility_structs::PrinterInfo& printer,
        const hostos::print::Document& document, const hostos::print::WriteLimit& limit,
        const SpoolerCompletion& completion)
        = 0;
};

} // namespace storeops
