#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A temporary tree laid out like the sysfs and /dev of a machine with USB printers and serial ports,
// for hostos' device scans to read (hostos::print::DeviceRoot::set(root())). FIFOs stand in for the
// device nodes. Use from one thread.
class SysfsTree
{
public:
    SysfsTree();
    SysfsTree(const SysfsTree&) = delete;
    SysfsTree& operator=(const SysfsTree&) = delete;

    bool isValid() const;
    QString root() const;

    // A USB device on the port path `port` (such as "1-1"); without a serial when `serial` is empty.
    void addUsbDevice(const QString& port, int vendorId, int productId, const QString& serial = QString());
    // Interface 0 of that device, served by the printer driver as lp<number>; returns its FIFO.
    QString addUsbPrinter(const QString& port, int lpNumber);
    // A serial port of that device (usb-serial or cdc-acm); returns its FIFO.
    QString addUsbSerialPort(const QString& port, const QString& ttyName);
    // A serial port of the mainboard; returns its FIFO.
    QString addBoardSerialPort(const QString& ttyName);
    // A FIFO or a regular file at /dev/<name> that no sysfs entry describes.
    QString addDevFifo(const QString& name);
    QString addDevFile(const QString& name);

private:
    QString path(const QString& relative) const;
    QString usbDeviceDir(const QString& port) const;
    void makeDir(const QString& relative) const;
    void writeAttribute(const QString& relative, const QString& value) const;
    void makeLink(const QString& target, const QString& relativeLink) const;

    QTemporaryDir dir_;
};

} // namespace testsupport
