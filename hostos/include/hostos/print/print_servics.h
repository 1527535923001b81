#pragma once

#include "hostos/print/document.h"
#include "hostos/print/write_limit.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <mutex>

struct usb_device;

namespace hostos::print {

// The print paths and device discovery of the machine: CUPS queues, libusb devices and USB
// printing-class printers (/dev/usb/lp*). Static members only. Every member may be called from any
// thread unless its comment says otherwise; failures come back as results, nothing throws or logs.
class PrintServics
{
public:
    PrintServics() = delete;

    using PrintCallback = std::function<void(int jobId, const QString& printerName, bool printed)>;

    struct LibusbDevice
    {
        int vendorId = 0;
        int productId = 0;
    };

    // A USB printer that the kernel's printing-class driver (usblp) serves. `instanceId` reads
    // "USB\VID_xxxx&PID_yyyy\<serial>" (upper-case hexadecimal ids, backslashes as data); a device
    // without a serial number is named by its USB port path instead, such as "1-1.2".
    struct UsbPrintSupportPrinter
    {
        int vendorId = 0;
        int productId = 0;
        QString instanceId;
    };

    // One CUPS queue as the spooler describes it.
    struct SystemPrinterInfo
    {
        QString name;
        QString makeAndModel;
        QString deviceUri;
        int state = 0; // IPP printer-state: 3 idle, 4 processing, 5 stopped
        bool acceptingJobs = false;
    };

    // --- CUPS queues ---

    // Sends the document to the queue as one raw job, held, and hands the job to the process-wide job
    // watcher, which releases it when it is the oldest of its queue's and no other may still print, and
    // later calls `callback` once on its own thread: printed when CUPS reports the job completed, not
    // printed when it was canceled, aborted or is unknown, or its printer counts as stopped: the job in
    // print on the queue (the agent's or another program's) has not completed 20000 ms after it could
    // start, or, where the host sees a network printer take the bytes, the printer took none for that long
    // (a job still held then is reported at once; a released one is canceled, and reported
    // once CUPS confirms the cancel or, when CUPS never does, 10000 ms later with a warning, the watcher
    // going on with the cancel until CUPS takes it). Returns the CUPS job id, -1 when the queue does not
    // exist, 0 when the job could not be created or its data not delivered (then the job is canceled); every
    // outcome is also reported through the callback. Handing the job over gives up once `limit` is over: a
    // job whose document CUPS holds whole by then is watched like any other, and any other is canceled before
    // this returns.
    static int printBySystemPrinter(const QString& printerName, const QString& documentName,
        const Document& document, const PrintCallback& callback, const WriteLimit& limit = WriteLimit());
    // Makes the process-wide job watcher now. Objects that print through it and live until exit
    // call this before they are made, so that at exit they end before the watcher does.
    static void startJobWatcher();
    // Whether CUPS reports the job completed.
    static bool sysPrintDone(const QString& printerName, int jobId);
    // Whether CUPS accepted the cancellation of the job.
    static bool cancelJob(const QString& printerName, int jobId);
    // Cancels every job that CUPS has not finished, on any queue, owned by this user (the CUPS user
    // name) and named `documentName`, warning of the bytes this host still holds for the printer of one;
    // the count canceled, -1 when CUPS cannot be asked.
    static int cancelOwnJobs(const QString& documentName);

    // The queues of the CUPS server (an empty list when it has none); false when it cannot be asked
    // within about 3 s.
    static bool printerInfo2List(QList<SystemPrinterInfo>& printers);
    // One queue by name; false when the queue does not exist or the server cannot be asked within about
    // 3 s.
    static bool queryPrinterInfo2(const QString& printerName, SystemPrinterInfo& info);

    // --- Ports and USB devices ---

    // Device node names of the printer and serial ports present: "lp0", "usb/lp0", "ttyS0", "ttyUSB0",
    // "ttyACM0"; in that order of kinds, each kind by number.
    static QList<QString> availablePortList();
    // Vendor and product ids of the USB devices present, in sysfs order.
    static QList<LibusbDevice> allUsbDevice();

    // Every device libusb sees. The pointers belong to libusb and die at the next scan by any thread:
    // hold libusbMutex() from this call until the last use of the pointers it returned.
    static QList<struct usb_device*> allUsbPrinter();
    // The process-wide lock of libusb's device lists, taken by allUsbPrinter and libusbPrint too.
    static std::recursive_mutex& libusbMutex();

    // Whether the serial port (such as "ttyUSB0") belongs to a USB device.
    static bool isVirtualCOMPort(const QString& portName);
    // Whether the serial port's device node opens.
    static bool isVirtualCOMPortConnected(const QString& portName);

    // The printing-class printers present, by their lp number. Linux keeps no list of unplugged
    // printers, so the registered printers are the present ones.
    static QList<UsbPrintSupportPrinter> collectUsbPrintSupportPrinters();
    // The printing-class printer with the smallest lp number; false, `printer` unchanged, when none.
    static bool defaultUsbPrinter(UsbPrintSupportPrinter& printer);
    static bool hasUsbPrinteService();

    // --- libusb ---

    // Sends the document to the device's last bulk OUT endpoint of interface 0 in chunks of at most
    // 2048 bytes, blocking the calling thread; true when every byte was taken. A chunk taken only in
    // part prints "print miss <bytes left>" on standard output. No transfer outlasts `limit`, none
    // starts once it is over, and each one that moved bytes tells it (WriteLimit::tookBytes). `device`
    // must come from allUsbPrinter under a libusbMutex() that the caller still holds.
    static bool libusbPrint(
        const Document& document, struct usb_device* device, const WriteLimit& limit = WriteLimit());
    // Gives the logged-in user access to the device: runs the helper `driverLibrary` of `driverFolder`
    // (kivra_printer_rule of the program folder) through the desktop's elevation prompt
    // (win::runCommandAdmin) to write the device's udev rule into /etc/udev/rules.d, and waits for it,
    // prompt included. True when the rule is in place afterwards; a rule already in place asks nothing.
    // False for ids outside 0..0xffff or a library name that is a path, and for a device the helper
    // refuses: it writes rules only for the printers of the drivers pack's list.
    static bool installLibusbPrinter(
        const QString& driverFolder, const QString& driverLibrary, const LibusbDevice& device);

    // --- USB printing class ---

    // Writes the whole document to the first printing-class printer whose vendor id, product id and
    // serial equal those of `instanceId` and that opens for exclusive writing; true only when every
    // byte was written. Blocks the calling thread; a printer that takes nothing for 10000 ms fails,
    // nothing more is written once `limit` is over, and each write it takes tells the limit.
    static bool printByUsbPrintSupportPrinter(
        const Document& document, const QString& instanceId, const WriteLimit& limit = WriteLimit());
    // printByUsbPrintSupportPrinter to defaultUsbPrinter; false when there is none.
    static bool printByDefaultPrinter(const Document& document);

private:
    static QMap<int, UsbPrintSupportPrinter> registeredUsbPrintSupportPrinters();
};

} // namespace hostos::print
