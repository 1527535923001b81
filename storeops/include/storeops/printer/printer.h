#pragma once

#include <hostos/print/document.h>
#include <hostos/print/print_servics.h>

#include <toolbox/utility_structs/print_copies.h>
#include <toolbox/utility_structs/printer_info.h>
#include <toolbox/utility_structs/summary_print_settings.h>
#include <toolbox/utility_structs/utility_enum.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

struct usb_device;

namespace storeops {

class PrinterManager;

// The agent's handle on one printer as one profile sees it, and the static printer services of the
// registry, the print queue and the agent's handlers. A handle holds only its two ids and reads the
// agent's settings store anew on every call. Every operation may run on any thread, several at once;
// the only state of their own they share is the supported libusb list, filled once under a lock.
class Printer : public QObject
{
    Q_OBJECT

public:
    int id() const;
    int profileID() const;
    // The stored record's name, paper width and type.
    QString name() const;
    QString width() const;
    toolbox::utility_enum::PrinterType type() const;
    // The stored record with this profile's copy counts and enabled flag; a CUPS queue's record is
    // refreshed from CUPS (the stored values stay when that fails); isConnected is checked now.
    toolbox::utility_structs::PrinterInfo printerInfo() const;
    // Stores the profile's copy counts for this printer; false when the store refuses or cannot write.
    bool setPrintCopies(const toolbox::utility_structs::PrintCopies& copies);

    // What the receipt formatter needs for a printer of the "advance" settings mode: the printer's
    // width and copy counts with the global barcode, spacing and font choices.
    static toolbox::utility_structs::SummaryPrintSettings getSummaryPrintSettings(
        int profileId, int printerId);
    // The same for the profile's "basis" settings mode, from its basis width and copy counts.
    static toolbox::utility_structs::SummaryPrintSettings getBasisSummaryPrintSettings(int profileId);

    // Receipt bytes (UTF-8 text with ESC/POS commands) as the printer's GB2312 code page needs them:
    // between NUL bytes, traditional characters become simplified, characters outside GB2312 become
    // pinyin ("(*)" when they have none), the text is encoded as GBK and each piece is followed by a
    // NUL, so the document ends with one NUL more than the bytes had.
    static hostos::print::Document buildDocument(const QByteArray& bytes);

    // Name, model, width (from the model when the record has none), type, port and address of a CUPS
    // queue. The type comes from the queue's device URI: usb:, parallel: and serial: are local (a
    // serial port's name, such as ttyUSB0, becomes the local port, otherwise the URI does);
    // socket:, ipp:, ipps:, lpd:, http: and https: are network, with the URI's host and port;
    // anything else is unsupported. A null queue record changes nothing.
    static void loadDataFromPRINTER_INFO2(toolbox::utility_structs::PrinterInfo& info,
        const hostos::print::PrintServics::SystemPrinterInfo* queue);
    // Fills the record from the CUPS queue named in it; false, record untouched, when there is none.
    static bool systemPrinterInfo(toolbox::utility_structs::PrinterInfo& info);
    // Whether the printer can print now. A local or network queue that is stopped or refuses jobs
    // cannot; a network printer must answer an ICMP echo, a printer on a USB serial port must have
    // its port open, a libusb printer must be plugged in. Blocks on the network and device checks.
    static bool isConnected(const toolbox::utility_structs::PrinterInfo& info);

    // Hands the document to the printer's CUPS queue as a raw job named "青禾桌"; the completion
    // reports the outcome later, on the job watcher's thread. False, without a job and without
    // calling the completion, when the record says the printer is not connected. A hand-over that
    // `limit` cuts short cancels its job, which is then reported not printed.
    static bool printDocBySysPrinter(const toolbox::utility_structs::PrinterInfo& info,
        const hostos::print::Document& document,
        const std::function<void(int, const QString&, bool)>& completion,
        const hostos::print::WriteLimit& limit = hostos::print::WriteLimit());
    // Writes the document to the first supported libusb printer, blocking, and sends nothing more
    // once `limit` is over; false for a record that is not a libusb printer, when no supported device
    // is plugged in, or when not every byte went.
    static bool printDocByUsbPrinter(const toolbox::utility_structs::PrinterInfo& info,
        const hostos::print::Document& document,
        const hostos::print::WriteLimit& limit = hostos::print::WriteLimit());
    // Cancels the receipts ("青禾桌" jobs of this user) that CUPS still holds from an earlier run of the
    // agent: they were answered not printed, or not answered at all, so they must not print now.
    // Call before the first receipt of this run; the count canceled, -1 when CUPS cannot be asked.
    static int cancelLeftoverReceiptJobs();

private:
    friend class PrinterManager;
    Printer(int printerId, int profileId);

    int m_profileId;
    int m_printerId;
};

// The USB devices that count as libusb receipt printers: the vendor/product pairs listed in the entry
// "libusb/supported" of drivers.pak, read once (again on later calls while the list is still empty).
QList<hostos::print::PrintServics::LibusbDevice> supportedLibusbDevices();
// Whether a present USB device carries a supported pair; `found` receives that pair.
bool hasSupportedUsbDevice(hostos::print::PrintServics::LibusbDevice& found);
// The first device libusb sees with a supported pair; null when none. The pointer dies at the next
// libusb scan of any thread: hold PrintServics::libusbMutex() from before this call until the last
// use of the pointer.
struct usb_device* findSupportedLibusbDevice();

} // namespace storeops
