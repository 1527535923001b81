/*
 * Reads USB devices from sysfs below the device root, treating a folder as a USB device when both
 * its idVendor and idProduct files parse as hex. The bus folder yields every such device. Each
 * usbmisc lpN entry is followed through its device link to a USB interface, and its ids and serial
 * come from that interface's parent folder. For a tty, the walk goes up from its device folder
 * until it reaches a folder that has ids or leaves /sys/devices.
 */
#include "platform/usb_sysfs.h"

#include "hostos/print/device_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace hostos::platform {
namespace {

QString readAttribute(const QString& deviceDir, const QString& name)
{
    // Yields empty text when the file cannot be opened; trimming removes the newline that ends a
    // sysfs attribute.
    QFile file(deviceDir + "/" + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

bool readIds(const QString& deviceDir, int& vendorId, int& productId)
{
    bool vendorOk = false;
    bool productOk = false;
    // Both ids are hex text, so "04b8" gives 1208; a missing file gives empty text, which fails to
    // parse and makes the function return false.
    vendorId = readAttribute(deviceDir, QStringLiteral("idVendor")).toInt(&vendorOk, 16);
    productId = readAttribute(deviceDir, QStringLiteral("idProduct")).toInt(&productOk, 16);
    return vendorOk && productOk;
}

// The folder a sysfs "device" link leads to; empty when there is none.
QString linkedDevice(const QString& classEntry)
{
    return QFileInfo(classEntry + "/device").canonicalFilePath();
}

} // namespace

QList<print::PrintServics::LibusbDevice> UsbSysfs::presentDevices()
{
    const QString folder = print::DeviceRoot::path(QStringLiteral("/sys/bus/usb/devices"));
    QList<print::PrintServics::LibusbDevice> devices;
    // Entries without both id files, such as interface folders, are dropped by readIds.
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        print::PrintServics::LibusbDevice device;
        if (readIds(folder + "/" + name, device.vendorId, device.productId))
            devices.append(device);
    }
    return devices;
}

QList<UsbSysfs::PrinterInterface> UsbSysfs::printerInterfaces()
{
    static const QRegularExpression lpName(QStringLiteral("^lp(\\d+)$"));
    const QString folder = print::DeviceRoot::path(QStringLiteral("/sys/class/usbmisc"));
    QList<PrinterInterface> printers;
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = lpName.match(name);
        if (!match.hasMatch())
            continue;
        const QString usbInterface = linkedDevice(folder + "/" + name);
        if (usbInterface.isEmpty())
            continue;
        // The interface folder sits inside the folder of its USB device, which holds the ids and
        // the serial.
        const QString usbDevice = QFileInfo(usbInterface).absolutePath();
        PrinterInterface printer;
        if (!readIds(usbDevice, printer.vendorId, printer.productId))
            continue;
        printer.lpNumber = match.captured(1).toInt();
        printer.serial = readAttribute(usbDevice, QStringLiteral("serial"));
        // A device without a serial attribute is named by its folder, which keeps printers apart.
        if (printer.serial.isEmpty())
            printer.serial = QFileInfo(usbDevice).fileName();
        printer.portName = "usb/" + name;
        printers.append(printer);
    }
    // Sorting numerically puts lp2 before lp10, which sorting by name would not.
    std::sort(printers.begin(), printers.end(),
        [](const PrinterInterface& a, const PrinterInterface& b) { return a.lpNumber < b.lpNumber; });
    return printers;
}

bool UsbSysfs::isUsbTty(const QString& ttyName)
{
    static const QRegularExpression ttyPattern(QStringLiteral("^tty[A-Za-z]+\\d+$"));
    if (!ttyPattern.match(ttyName).hasMatch())
        return false;
    const QString devices
        = QFileInfo(print::DeviceRoot::path(QStringLiteral("/sys/devices"))).canonicalFilePath();
    QString dir = linkedDevice(print::DeviceRoot::path("/sys/class/tty/" + ttyName));
    if (devices.isEmpty())
        return false;
    // The trailing "/" stops a sibling folder that shares the prefix from matching. Each step
    // moves one folder up, so the loop ends once the path leaves /sys/devices.
    while (dir.startsWith(devices + "/")) {
        int vendorId = 0;
        int productId = 0;
        if (readIds(dir, vendorId, productId))
            return true;
        dir = QFileInfo(dir).absolutePath();
    }
    return false;
}

} // namespace hostos::platform
