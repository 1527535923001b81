/*
 * Builds a fake sysfs and dev tree in a temporary folder: a USB root hub under a fixed controller
 * path, USB devices with one interface each, and usbmisc printers and tty ports. Each is linked
 * from sys/bus and sys/class with the relative links sysfs uses, and FIFOs stand in for their dev
 * nodes. Every path is relative to the folder's root. The private helpers make parent folders on
 * demand and report no failure.
 */
#include "testsupport/sysfs_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {
namespace {

// Every USB device this tree makes hangs below this one controller path.
const QString kHostController = QStringLiteral("sys/devices/pci0000:00/0000:00:14.0/usb1");

} // namespace

SysfsTree::SysfsTree()
{
    makeDir(QStringLiteral("dev/usb"));
    makeDir(QStringLiteral("sys/class/usbmisc"));
    makeDir(QStringLiteral("sys/class/tty"));
    makeDir(QStringLiteral("sys/bus/usb/devices"));
    // The root hub: a USB device of its own, as on every machine.
    writeAttribute(kHostController + "/idVendor", QStringLiteral("1d6b"));
    writeAttribute(kHostController + "/idProduct", QStringLiteral("0002"));
    // Relative, as sysfs links are: from sys/bus/usb/devices, three levels up is sys.
    makeLink(QStringLiteral("../../../devices/pci0000:00/0000:00:14.0/usb1"),
        QStringLiteral("sys/bus/usb/devices/usb1"));
}

bool SysfsTree::isValid() const
{
    return dir_.isValid();
}

QString SysfsTree::root() const
{
    return dir_.path();
}

void SysfsTree::addUsbDevice(const QString& port, int vendorId, int productId, const QString& serial)
{
    const QString device = usbDeviceDir(port);
    // Ids are written as four hex digits, zero-padded: a vendor id of 0x4b8 becomes "04b8".
    writeAttribute(device + "/idVendor", QStringLiteral("%1").arg(vendorId, 4, 16, QLatin1Char('0')));
    writeAttribute(device + "/idProduct", QStringLiteral("%1").arg(productId, 4, 16, QLatin1Char('0')));
    if (!serial.isEmpty())
        writeAttribute(device + "/serial", serial);
    // Interfaces are listed beside devices but carry no ids of their own.
    writeAttribute(device + "/" + port + ":1.0/bInterfaceClass", QStringLiteral("07"));
    makeLink("../../../devices/pci0000:00/0000:00:14.0/usb1/" + port, "sys/bus/usb/devices/" + port);
    makeLink("../../../devices/pci0000:00/0000:00:14.0/usb1/" + port + "/" + port + ":1.0",
        "sys/bus/usb/devices/" + port + ":1.0");
}

QString SysfsTree::addUsbPrinter(const QString& port, int lpNumber)
{
    const QString lp = QStringLiteral("lp%1").arg(lpNumber);
    // The class folder lies under the interface, so its device link goes three levels up from
    // usbmisc/lpN to the interface folder.
    const QString classDir = usbDeviceDir(port) + "/" + port + ":1.0/usbmisc/" + lp;
    makeDir(classDir);
    makeLink("../../../" + port + ":1.0", classDir + "/device");
    makeLink("../../devices/pci0000:00/0000:00:14.0/usb1/" + port + "/" + port + ":1.0/usbmisc/" + lp,
        "sys/class/usbmisc/" + lp);
    // Returns the absolute FIFO path; lpNumber 0 gives root/dev/usb/lp0.
    return addDevFifo("usb/" + lp);
}

QString SysfsTree::addUsbSerialPort(const QString& port, const QString& ttyName)
{
    const QString classDir = usbDeviceDir(port) + "/" + port + ":1.0/tty/" + ttyName;
    makeDir(classDir);
    makeLink("../../../" + port + ":1.0", classDir + "/device");
    makeLink("../../devices/pci0000:00/0000:00:14.0/usb1/" + port + "/" + port + ":1.0/tty/" + ttyName,
        "sys/class/tty/" + ttyName);
    return addDevFifo(ttyName);
}

QString SysfsTree::addBoardSerialPort(const QString& ttyName)
{
    // Board ports hang under the platform serial8250 device instead of a USB interface.
    const QString classDir = "sys/devices/platform/serial8250/tty/" + ttyName;
    makeDir(classDir);
    makeLink(QStringLiteral("../../../serial8250"), classDir + "/device");
    makeLink("../../devices/platform/serial8250/tty/" + ttyName, "sys/class/tty/" + ttyName);
    return addDevFifo(ttyName);
}

QString SysfsTree::addDevFifo(const QString& name)
{
    const QString node = path("dev/" + name);
    // Makes the FIFO's parent, such as dev/usb for usb/lp0, before creating the node with mode
    // 0600.
    makeDir(QFileInfo("dev/" + name).path());
    ::mkfifo(QFile::encodeName(node).constData(), 0600);
    return node;
}

QString SysfsTree::addDevFile(const QString& name)
{
    // The file holds only the newline that writeAttribute adds.
    writeAttribute("dev/" + name, QString());
    return path("dev/" + name);
}

QString SysfsTree::path(const QString& relative) const
{
    return dir_.path() + "/" + relative;
}

QString SysfsTree::usbDeviceDir(const QString& port) const
{
    return kHostController + "/" + port;
}

void SysfsTree::makeDir(const QString& relative) const
{
    // mkpath makes all missing parents and also succeeds when the folder already exists.
    QDir().mkpath(path(relative));
}

void SysfsTree::writeAttribute(const QString& relative, const QString& value) const
{
    makeDir(QFileInfo(relative).path());
    QFile file(path(relative));
    // Each attribute holds its value followed by a newline, as sysfs attributes read.
    if (file.open(QIODevice::WriteOnly))
        file.write(value.toUtf8() + "\n");
}

void SysfsTree::makeLink(const QString& target, const QString& relativeLink) const
{
    makeDir(QFileInfo(relativeLink).path());
    // symlink fails when the link already exists, so adding the same port twice keeps the first
    // link.
    [[maybe_unused]] const int result
        = ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relativeLink)).constData());
}

} // namespace testsupport
