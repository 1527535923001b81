/*
 * Writes and reads the instance id text of a USB printer: vendor and product ids as four uppercase
 * hexadecimal digits each, then the serial.
 */
#include "print/usb_instance_id.h"

#include <QRegularExpression>

namespace hostos::print {

QString UsbInstanceId::toText() const
{
    // toUpper runs before the serial is put in, so the serial keeps its own case; vendor 0x4b8,
    // for example, becomes VID_04B8.
    return QStringLiteral("USB\\VID_%1&PID_%2\\%3")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'))
        .toUpper()
        .arg(serial);
}

bool UsbInstanceId::parse(const QString& text, UsbInstanceId& id)
{
    static const QRegularExpression pattern(
        QStringLiteral("^USB\\\\VID_([0-9A-Fa-f]{4})&PID_([0-9A-Fa-f]{4})\\\\(.+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    id.vendorId = match.captured(1).toInt(nullptr, 16);
    id.productId = match.captured(2).toInt(nullptr, 16);
    id.serial = match.captured(3);
    return true;
}

} // namespace hostos::print
